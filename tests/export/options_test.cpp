// runline-export's command line, parsed.
#include <gtest/gtest.h>

#include "export/options.h"

namespace runline {
namespace {

TEST(PressList, AcceptsAscendingWholeMilliseconds) {
  EXPECT_EQ(ParsePressList("0"), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(ParsePressList("0,1500,1500,40000"), (std::vector<std::int64_t>{0, 1500, 1500, 40000}));
}

TEST(PressList, RefusesMalformedOrUnorderedLists) {
  for (const char* bad : {"", ",", "0,", ",0", "1", "0,-5", "0,abc", "0,1.5", "0,20,10", "0, 5", "0,+5",
                          "0,99999999999999999999", "0,1000000000001"}) {
    EXPECT_THROW(ParsePressList(bad), UsageError) << "'" << bad << "'";
  }
}

TEST(ExportArgs, ReadsEveryOptionInBothSpellings) {
  const ExportOptions o = ParseExportArgs({"--format=trace", "--press-at", "0,100", "-o", "out.txt"});
  EXPECT_EQ(o.format, "trace");
  EXPECT_EQ(o.presses, (std::vector<std::int64_t>{0, 100}));
  EXPECT_EQ(o.output, "out.txt");
  EXPECT_TRUE(ParseExportArgs({"--help"}).help);
}

TEST(ExportArgs, ReadsThePictureOptions) {
  const ExportOptions png = ParseExportArgs({"--format", "png", "--at", "2500", "--scale=16", "-o", "x.png"});
  EXPECT_EQ(png.at, 2500);
  EXPECT_EQ(png.scale, 16);
  const ExportOptions gif = ParseExportArgs({"--format", "gif", "--from", "100", "--to", "100", "-o", "-"});
  EXPECT_EQ(gif.from, 100);
  EXPECT_EQ(gif.to, 100);
  EXPECT_FALSE(ParseExportArgs({"--format", "c"}).output) << "text formats may go to standard output";
}

TEST(ExportArgs, RefusesUnknownOptionsFormatsAndMissingValues) {
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--format", "mp4"}, {"--format"}, {"-o"}, {"-o", ""}, {"--help=yes"}, {"trace"}}) {
    EXPECT_THROW(ParseExportArgs(bad), UsageError) << bad.front();
  }
}

}  // namespace
}  // namespace runline
