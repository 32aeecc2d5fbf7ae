// What the page's worker makes: the files of the show the page plays, its
// words or its show file, as runline-export makes them for the same show.
// (The browser's test compares them with the exporter's files; a whole show
// is long to write, so these take one or two.)
#include "web/downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/phrases.h"
#include "encode/saves.h"

namespace runline {
namespace {

std::string HeaderOf(const ShowRequest& request) { return BoardHeader(ShowStream(request)); }

TEST(Downloads, TheyAreOfTheShowThePagePlaysAndARefusalKeepsIt) {
  const ShowPhrases words = PhrasesOfMessage("Да");
  ShowRequest shown;
  shown.show = std::make_shared<const ShowFile>(ParseShowFile("9 A\n12\n", "show"));
  ShowRequest spoken;
  spoken.phrases = &words;

  Downloads downloads;
  ASSERT_EQ("", downloads.UseWords("Да"));
  EXPECT_EQ(HeaderOf(spoken), downloads.BoardHeader());
  ASSERT_EQ("", downloads.UseShow("9 A\n12\n"));
  EXPECT_EQ(HeaderOf(shown), downloads.BoardHeader()) << "the show file leaves the words";
  EXPECT_EQ(
      "show:2: effect 12 shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 and 19)",
      downloads.UseShow("9 B\n12 X\n"));
  EXPECT_NE("", downloads.UseWords("a\u20ACb"));
  EXPECT_EQ(HeaderOf(shown), downloads.BoardHeader()) << "a refused show file or refused words";
}

// The whole show's GIF, reporting how far it is up to its end.
TEST(Downloads, TheGifIsTheWholeShowsAndSaysHowFarItIs) {
  Downloads downloads;
  ASSERT_EQ("", downloads.UseShow("7\n12\n"));
  std::vector<std::size_t> done;
  std::size_t steps = 0;
  const std::string gif = downloads.Gif([&](std::size_t d, std::size_t total) {
    done.push_back(d);
    steps = total;
  });
  ShowRequest request;
  request.show = std::make_shared<const ShowFile>(ParseShowFile("7\n12\n", "show"));
  const ShowStream show(request);
  StringSink expected;
  WriteShowGif(show, WholeGifRange(show), 1, expected);
  EXPECT_EQ(expected.bytes(), gif);
  ASSERT_FALSE(done.empty());
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(steps, done.back());
}

}  // namespace
}  // namespace runline
