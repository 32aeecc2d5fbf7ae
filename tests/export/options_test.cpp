// runline-export's command line, parsed.
#include "export/options.h"

#include <gtest/gtest.h>

namespace runline {
namespace {

TEST(ExportArgs, ReadsEveryOptionInBothSpellings) {
  const ExportOptions o = ParseExportArgs({"--format=trace", "--press-at", "0,100", "-o", "out.txt"});
  EXPECT_EQ(o.format, Format::kTrace);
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
  // With --live, --scale is the size of an LED on the controller's matrix.
  const ExportOptions live =
      ParseExportArgs({"--live", "ddp://127.0.0.1", "--matrix", "64x32", "--scale", "2"});
  EXPECT_EQ(live.layout.scale, 2);
  EXPECT_EQ(live.scale, 1);
}

TEST(ExportArgs, RefusesUnknownOptionsFormatsAndMissingValues) {
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--format", "mp4"}, {"--format"}, {"-o"}, {"-o", ""}, {"--help=yes"}, {"trace"}}) {
    EXPECT_THROW(ParseExportArgs(bad), UsageError) << bad.front();
  }
}

TEST(ExportArgs, ThePackedFormatsVersionIsChosenForPackedAlone) {
  EXPECT_FALSE(ParseExportArgs({"--format", "packed", "-o", "x.bin"}).packedVersion)
      << "the newest by default";
  EXPECT_EQ(ParseExportArgs({"--format=packed", "--packed-version=1", "-o", "x.h"}).packedVersion, 1);
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--format", "packed", "--packed-version", "3", "-o", "x.bin"},
           {"--format", "packed", "--packed-version", "01", "-o", "x.bin"},
           {"--format", "packed", "--packed-version", "-o", "x.bin"},
           {"--format", "c", "--packed-version", "1"},
           {"--live", "ddp://127.0.0.1", "--packed-version", "1"},
       }) {
    EXPECT_THROW(ParseExportArgs(bad), UsageError) << bad[2] << " " << bad[3];
  }
}

TEST(ExportArgs, ReadsAnEffectOrARangeOfThem) {
  EXPECT_EQ(ParseExportArgs({"--effect", "7"}).effects, (EffectRange{7, 7}));
  EXPECT_EQ(ParseExportArgs({"--effect=1-19", "--format", "c"}).effects, (EffectRange{1, 19}));
  EXPECT_EQ(ParseExportArgs({"--effect", "12-12"}).effects, (EffectRange{12, 12}));
  const ExportOptions png = ParseExportArgs({"--format", "png", "--effect", "9", "-o", "x.png"});
  EXPECT_EQ(png.at, 0) << "--at counts from the effect's moment, at its first picture by default";
}

TEST(ExportArgs, RefusesEffectsThatDoNotFit) {
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--effect", "0"},
           {"--effect", "20"},
           {"--effect", "9-8"},
           {"--effect", "1-20"},
           {"--effect", "7-"},
           {"--effect", "-7"},
           {"--effect", "7-8-9"},
           {"--effect", "seven"},
           {"--effect", " 7"},
           {"--effect", ""},
           {"--effect"},
           {"--effect", "7", "--press-at", "0"},
           {"--press-at", "0,5000", "--effect", "7"},
           {"--format", "gif", "--effect", "7", "--from", "0", "-o", "x.gif"},
           {"--format", "gif", "--effect", "7", "--to", "900", "-o", "x.gif"},
           {"--format", "png", "--effect", "7-8", "-o", "x.png"},
       }) {
    std::string args;
    for (const std::string& a : bad) args += " '" + a + "'";
    EXPECT_THROW(ParseExportArgs(bad), UsageError) << args;
  }
}

TEST(ExportArgs, TheFormatsAnOptionNamesAreFormatsAndTakeIt) {
  for (const OptionEntry& e : OptionTable()) {
    for (std::size_t start = 0; !e.formats.empty();) {
      const std::size_t space = e.formats.find(' ', start);
      EXPECT_TRUE(FormatNamed(e.formats.substr(start, space - start))) << e.name << ": " << e.formats;
      if (space == std::string_view::npos) break;
      start = space + 1;
    }
  }
  auto refusal = [](const std::vector<std::string>& args) -> std::string {
    try {
      ParseExportArgs(args);
    } catch (const UsageError& e) {
      return e.what();
    }
    return "(accepted)";
  };
  EXPECT_EQ(refusal({"--format", "c", "--scale", "1"}), "--scale applies to --format png and gif only");
  EXPECT_EQ(refusal({"--to", "5", "--format", "trace"}), "--to applies to --format gif only");
  EXPECT_EQ(refusal({"--format", "c", "--packed-version=2"}),
            "--packed-version applies to --format packed only");
  EXPECT_EQ(refusal({"--format", "c", "--format", "c"}), "--format is given twice");
  EXPECT_EQ(refusal({"-o", "a", "--output", "b"}), "--output is given twice");
  EXPECT_EQ(refusal({"--live", "ddp://127.0.0.1", "-o", "x"}),
            "-o writes a file; --live sends the show instead");
  EXPECT_EQ(refusal({"--loop"}), "--loop applies to --live only");
}

// Without --format, -o's ending chooses the format; with it, an ending of
// another format is refused, and a name that no format's ending is keeps
// the format given (or trace).
TEST(ExportArgs, TheEndingOfTheOutputsNameChoosesTheFormatOrMustAgreeWithIt) {
  struct Case {
    std::vector<std::string> args;
    std::optional<Format> format;  // none: refused
  };
  const Case cases[] = {
      {{"-o", "shop.gif"}, Format::kGif},
      {{"-o", "dir.d/SHOP.GIF"}, Format::kGif},
      {{"-o", "pause.png", "--at", "2500"}, Format::kPng},
      {{"-o", "runline_show.h"}, Format::kPacked},
      {{"-o", "show.bin"}, Format::kPacked},
      {{"-o", "show.txt"}, Format::kTrace},
      {{"-o", "show.trace"}, Format::kTrace},
      {{"-o", "show.csv"}, Format::kTrace},
      {{"-o", ".gif"}, Format::kTrace},
      {{"-o", "gif"}, Format::kTrace},
      {{"-o", "-"}, Format::kTrace},
      {{"--format", "c", "-o", "runline_show.h"}, Format::kC},
      {{"--format", "packed", "-o", "runline_show.h"}, Format::kPacked},
      {{"--format", "gif", "-o", "show.GIF"}, Format::kGif},
      {{"--format", "gif", "-o", "show.data"}, Format::kGif},
      {{"--format", "gif", "-o", "show"}, Format::kGif},
      {{"--format", "png", "--at", "5", "-o", "shop.gif"}, std::nullopt},
      {{"--format", "gif", "-o", "shop.png"}, std::nullopt},
      {{"--format", "trace", "-o", "shop.h"}, std::nullopt},
      {{"--format", "c", "-o", "shop.bin"}, std::nullopt},
      {{"--format", "packed", "-o", "shop.txt"}, std::nullopt},
      {{"-o", "pause.png"}, std::nullopt},  // png needs --at, as with --format png
  };
  for (const Case& c : cases) {
    std::optional<Format> got;
    try {
      got = ParseExportArgs(c.args).format;
    } catch (const UsageError&) {
    }
    EXPECT_EQ(got, c.format) << ::testing::PrintToString(c.args);
  }
}

TEST(ExportArgs, TheRefusalOfAnEndingSaysWhichFormatItIsAndWhatToDo) {
  auto refusal = [](const std::vector<std::string>& args) -> std::string {
    try {
      ParseExportArgs(args);
    } catch (const UsageError& e) {
      return e.what();
    }
    return "(accepted)";
  };
  EXPECT_EQ(refusal({"--format", "png", "--at", "5", "-o", "shop.gif"}),
            "--format png: -o 'shop.gif' names a gif file; give it the ending .png or leave out --format");
  EXPECT_EQ(refusal({"--format", "c", "-o", "show.bin"}),
            "--format c: -o 'show.bin' names a packed file; give it the ending .h or leave out --format");
  EXPECT_EQ(refusal({"-o", "pause.png"}), "png (from -o's name) needs --at MS, the moment to show");
  EXPECT_EQ(refusal({"--scale", "2", "-o", "show.txt"}), "--scale applies to --format png and gif only");
}

}  // namespace
}  // namespace runline
