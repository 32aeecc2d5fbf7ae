// Show files: what a line means, every refusal, and how the items play on
// the virtual clock and in the player.
#include "app/show_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/phrases.h"
#include "app/player.h"
#include "app/show_file_promise.h"
#include "app/virtual_clock.h"
#include "support/player_time.h"

namespace runline {
namespace {

std::shared_ptr<const ShowFile> Parsed(const std::string& text) {
  return std::make_shared<const ShowFile>(ParseShowFile(text, "f.txt"));
}

TEST(ShowFileText, ReadsEffectsCountsAndWords) {
  const ShowFile file = ParseShowFile(
      "\xEF\xBB\xBF# Our shop\r\n"
      "9 ОТКРЫТО\r\n"
      "\n"
      "   # an indented comment\n"
      "14 \"SALE -50%\"\n"
      "12\n"
      "16 \"С НОВЫМ\"   \"ГОДОМ!\"\n"
      "3*2   Добро пожаловать  \n"
      "1 \" say \\\"hi\\\" \\\\ \"\n"
      "19 А \"Б\" В",
      "f.txt");
  struct Expected {
    int effect, count, line;
    std::vector<std::string> messages;
  };
  const std::vector<Expected> expected = {
      {9, 1, 2, {"ОТКРЫТО"}},
      {14, 1, 5, {"SALE -50%"}},
      {12, 1, 6, {}},
      {16, 1, 7, {"С НОВЫМ", "ГОДОМ!"}},
      {3, 2, 8, {"Добро пожаловать"}},
      {1, 1, 9, {" say \"hi\" \\ "}},
      {19, 1, 10, {"А \"Б\" В"}},
  };
  ASSERT_EQ(file.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ShowItem& item = file.items[i];
    EXPECT_EQ(item.effect, expected[i].effect) << i;
    EXPECT_EQ(item.count, expected[i].count) << i;
    EXPECT_EQ(item.line, expected[i].line) << i;
    EXPECT_EQ(item.messages, expected[i].messages) << i;
  }
  // The words are placed as --text places them; effect 16's second message
  // is its second phrase alone; no words keep the built-in phrases.
  EXPECT_EQ(*file.items[0].phrases, PhrasesOfMessage("ОТКРЫТО"));
  EXPECT_EQ(*file.items[2].phrases, BuiltInPhrases());
  ShowPhrases unfolding = PhrasesOfMessage("С НОВЫМ");
  unfolding.texts[static_cast<std::size_t>(PhraseSlot::kUnfoldingSecond)] =
      PhrasesOfMessage("ГОДОМ!").texts[static_cast<std::size_t>(PhraseSlot::kUnfoldingSecond)];
  EXPECT_EQ(*file.items[3].phrases, unfolding);
  // The text it writes quotes only the words that need it (two messages,
  // spaces at an end) and reads back as the same show.
  EXPECT_EQ(
      "9 ОТКРЫТО\n14 SALE -50%\n12\n16 \"С НОВЫМ\" \"ГОДОМ!\"\n3*2 Добро пожаловать\n"
      "1 \" say \\\"hi\\\" \\\\ \"\n19 А \"Б\" В\n",
      ShowFileText(file));
  const ShowFile again = ParseShowFile(ShowFileText(file), "g.txt");
  ASSERT_EQ(again.items.size(), file.items.size());
  for (std::size_t i = 0; i < file.items.size(); ++i) {
    EXPECT_EQ(again.items[i].effect, file.items[i].effect);
    EXPECT_EQ(again.items[i].count, file.items[i].count);
    EXPECT_EQ(again.items[i].messages, file.items[i].messages);
  }
}

// Every line end that editors write reads the same show: "\n", "\r\n" and
// old Macs' "\r" alone; a count is read only at once after the effect.
TEST(ShowFileText, ReadsEveryLineEndAndWordsThatBeginWithAStarInQuotes) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    const ShowFile file = ParseShowFile("# shop" + end + "9 A" + end + end + "3*2 B" + end + "12", "f.txt");
    ASSERT_EQ(file.items.size(), 3u);
    EXPECT_EQ(file.items[0].messages, std::vector<std::string>{"A"});
    EXPECT_EQ(file.items[1].line, 4);
    EXPECT_EQ(file.items[1].count, 2);
    EXPECT_EQ(file.items[2].effect, 12);
  }
  EXPECT_EQ(ParseShowFile("9 \"* 2 A\"", "f.txt").items[0].messages, std::vector<std::string>{"* 2 A"});
  EXPECT_EQ(ParseShowFile("9 A * 2", "f.txt").items[0].messages, std::vector<std::string>{"A * 2"});
}

// The reader's promise (show_file_promise.h) over seeded mutations of a few
// shows: the ground runline_show_file_fuzzer covers, in every test run.
TEST(ShowFileText, AnyTextIsReadWithinTheLimitsOrRefusedInOneLineAndReadsBackTheSame) {
  const std::string seeds[] = {
      "# Our shop\n9 ОТКРЫТО\n14 \"SALE -50%\"\n12\n16 \"С НОВЫМ\" \"ГОДОМ!\"\n3*2 Добро пожаловать\n",
      "\xEF\xBB\xBF"
      "1\r\n19*99 \" a \\\"b\\\\ \"\r\n",
      "7*3\r16 \"A\"\r\r2\r",
  };
  const std::string pieces[] = {"\n",   "\r", "\r\n", "#", "*",  "*99",  " \"",
                                "\\\"", "\\", "1",    "9", "16", "19",   "20",
                                "0",    " ",  "\t",   "Ё", "€",  "\xff", std::string(1, '\0')};
  std::mt19937_64 rng(41);
  auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  int failures = 0;
  for (int round = 0; round < 600 && failures < 5; ++round) {
    std::string text = seeds[below(std::size(seeds))];
    for (std::size_t edits = 1 + below(4); edits > 0; --edits) {
      const std::size_t at = below(text.size() + 1);
      switch (below(3)) {
        case 0:
          text.insert(at, pieces[below(std::size(pieces))]);
          break;
        case 1:
          text.erase(at, 1 + below(3));
          break;
        default:
          text.insert(at, text.substr(below(text.size()), 1 + below(20)));  // a piece repeated
      }
    }
    const std::string why = ShowFileBroken(text);
    if (!why.empty()) {
      ++failures;
      ADD_FAILURE() << "round " << round << ": " << why << "\n" << ::testing::PrintToString(text);
    }
  }
}

// The longest effect of the show, for a show that passes a day.
int LongestEffect() {
  int longest = 1;
  for (int k = 2; k <= kLabelCount; ++k) {
    if (SpanOfEffect(k).LengthMs() > SpanOfEffect(longest).LengthMs()) longest = k;
  }
  return longest;
}

std::string Repeated(const std::string& line, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

// Each refusal is one line, "f.txt:LINE: reason", and keeps its line, the
// item that line holds or would hold, and its reason as fields (0 and -1 for
// the file as a whole), so that an editor need not read them back.
TEST(ShowFileText, RefusalsNameTheFileTheLineAndTheItem) {
  struct Case {
    std::string text;
    std::string says;
    int line, item;  // line -1: the item is the line's, wherever it is
  };
  const std::string longest = std::to_string(LongestEffect()) + "*99\n";
  const std::vector<Case> cases = {
      {"0\n", "f.txt:1: there is no effect 0: the effects are 1 to 19", 1, 0},
      {"9\n20\n", "f.txt:2: there is no effect 20: the effects are 1 to 19", 2, 1},
      {"99999999999999999999\n", "f.txt:1: there is no effect 99999999999999999999", 1, 0},
      {"x\n", "f.txt:1: 'x' is not an effect", 1, 0},
      {"# a comment\n3*0 A\n", "f.txt:2: a count of 0: an item plays 1 to 99 times", 2, 0},
      {"3*100\n", "f.txt:1: a count of 100: an item plays 1 to 99 times", 1, 0},
      {"3*\n", "f.txt:1: '3*': '*' is followed by the count", 1, 0},
      {"9x\n", "f.txt:1: '9x' is not an effect from 1 to 19 with an optional *COUNT", 1, 0},
      {"12 Привет\n", "f.txt:1: effect 12 shows no words", 1, 0},
      {"2 \"a\"\n", "f.txt:1: effect 2 shows no words", 1, 0},
      {"9 Семнадцать букв!!\n", "f.txt:1: the message has 17 characters; the sign holds at most 16", 1, 0},
      {"9 naïve\n", "f.txt:1: character 3 of the message, \"ï\" (U+00EF), is not on the sign", 1, 0},
      {"16 \"ok\" \"€\"\n", "f.txt:1: the second message: character 1 of the message, \"€\"", 1, 0},
      {"16 \"a\" \"b\" \"c\"\n", "f.txt:1: 3 messages: effect 16 takes one or two", 1, 0},
      {"9 \"a\" \"b\"\n", "f.txt:1: 2 messages: effect 9 takes one", 1, 0},
      {"9 \"abc\n", "f.txt:1: the quote that opens message 1 is not closed", 1, 0},
      {"16 \"a\" \"b\\\"\n", "f.txt:1: the quote that opens message 2 is not closed", 1, 0},
      {"9 \"a\\n\"\n", "f.txt:1: a backslash inside quotes escapes only", 1, 0},
      {"9 \"a\" junk\n", "f.txt:1: after a quoted message, only another quoted message may follow: 'junk'", 1,
       0},
      {"9 \"\"\n", "f.txt:1: the message is empty", 1, 0},
      {"9 * 2 A\n",
       "f.txt:1: '* 2 A': a count follows the effect at once, as in 9*2; words that begin with "
       "'*' are quoted",
       1, 0},
      {"3*2 *3\n", "f.txt:1: '*3': a count follows the effect at once, as in 3*2", 1, 0},
      {"9 A\r12 B\r", "f.txt:2: effect 12 shows no words", 2, 1},
      {"\n# only a comment\n\n", "f.txt: no items", 0, -1},
      {"", "f.txt: no items", 0, -1},
      {Repeated("2\n", 257), "f.txt:257: more than 256 items", 257, 256},
      {"9 ok\n# note\n9 a\xff\n", "f.txt:3: not UTF-8 text", 3, 1},
      {"# \xc0\xaf\n", "f.txt:1: not UTF-8 text", 1, 0},
      {"2\n" + Repeated("#" + std::string(99, ' ') + "\n", 700), "f.txt: larger than 64 KB", 0, -1},
      {Repeated(longest, 256), "passes a day here; a show lasts at most 24 hours", -1, 0},
  };
  for (const Case& c : cases) {
    try {
      ParseShowFile(c.text, "f.txt");
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 60);
    } catch (const ShowFileError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
      const std::string place = e.line() > 0 ? ":" + std::to_string(e.line()) : "";
      EXPECT_EQ("f.txt" + place + ": " + e.reason(), what);
      EXPECT_EQ(c.line >= 0 ? c.line : e.line(), e.line()) << what;
      EXPECT_EQ(c.line >= 0 ? c.item : e.line() - 1, e.item()) << what;
    }
  }
}

TEST(ShowFileText, ItsLengthIsTheSumOfItsItems) {
  const ShowFile file = ParseShowFile("9 A\n3*2 B\n19\n", "f.txt");
  const ShowPhrases a = PhrasesOfMessage("A");
  const ShowPhrases b = PhrasesOfMessage("B");
  EXPECT_EQ(file.LengthMs(), SpanOfEffect(9, &a).LengthMs() + 2 * SpanOfEffect(3, &b).LengthMs() +
                                 SpanOfEffect(19).LengthMs());
  EXPECT_EQ(file.FirstItemOf(3), 1);
  EXPECT_EQ(file.FirstItemOf(5), -1);
}

// Every tick record of a play, with the picture it drew.
struct Line {
  std::int64_t t;
  std::uint16_t step;
  std::uint32_t interval, labels;
  Frame frame;
  friend bool operator==(const Line&, const Line&) = default;
};

std::vector<Line> Played(const PlayOptions& options) {
  std::vector<Line> lines;
  EXPECT_TRUE(PlayShow(options, [&](const TickRecord& r) {
    lines.push_back({r.t, r.step, r.interval, r.labels, *r.frame});
  }));
  return lines;
}

TEST(ShowFilePlay, TheEffectsOneToNineteenAreTheBuiltInShow) {
  std::string text;
  for (int k = 1; k <= kLabelCount; ++k) text += std::to_string(k) + "\n";
  const auto file = Parsed(text);
  // Presses in the middle keep the press's own timer rule and labels.
  for (const std::vector<std::int64_t>& presses :
       {std::vector<std::int64_t>{0}, std::vector<std::int64_t>{0, 30'010, 30'015, 95'000}}) {
    PlayOptions builtIn;
    builtIn.presses = presses;
    PlayOptions own = builtIn;
    own.show = file;
    EXPECT_EQ(Played(own), Played(builtIn));
  }
}

// What effect N with these words plays from its moment to the next
// effect's (to the end for an item of effect 19 that ends the show), with
// its times counted from `at`.
std::vector<Line> SpanPlayed(int effect, const ShowPhrases& words, std::int64_t at, bool last) {
  const EffectSpan span = SpanOfEffect(effect, &words);
  PlayOptions options;
  options.phrases = &words;
  std::vector<Line> lines;
  for (Line line : Played(options)) {
    if (line.t < span.startMs || (line.t >= span.endMs && !(last && effect == kLabelCount))) continue;
    line.t += at - span.startMs;
    lines.push_back(line);
  }
  return lines;
}

TEST(ShowFilePlay, EachItemPlaysItsEffectsSpanWhereTheItemBeforeEnded) {
  for (const char* text :
       {"9 ОТКРЫТО\n14 \"SALE -50%\"\n12\n16 \"С НОВЫМ\" \"ГОДОМ!\"\n3*2 Добро пожаловать\n",
        "1*2 AB\n2\n19 X\n19\n", "19\n1\n5\n7 \n18\n19 END\n", "7\n", "10 A\n10 B\n11 B\n"}) {
    SCOPED_TRACE(text);
    const auto file = Parsed(text);
    std::vector<Line> expected;
    std::int64_t at = 0;
    for (std::size_t i = 0; i < file->items.size(); ++i) {
      const ShowItem& item = file->items[i];
      for (int round = 0; round < item.count; ++round) {
        const bool last = i + 1 == file->items.size() && round + 1 == item.count;
        for (const Line& line : SpanPlayed(item.effect, *item.phrases, at, last)) expected.push_back(line);
        at += item.run.lengthMs;
      }
    }
    PlayOptions options;
    options.show = file;
    std::vector<std::int64_t> pictures;
    options.onPicture = [&](std::int64_t t, const Frame&) { pictures.push_back(t); };
    EXPECT_EQ(Played(options), expected);
    EXPECT_EQ(at, file->LengthMs());
  }
}

TEST(ShowFilePlay, AnItemOfEffectOneStartsWithThePressPictureAndTheLastPictureStands) {
  const auto file = Parsed("2\n1 AB\n");
  PlayOptions options;
  options.show = file;
  std::vector<std::pair<std::int64_t, Frame>> drawn;
  options.onPicture = [&](std::int64_t t, const Frame& frame) { drawn.emplace_back(t, frame); };
  VirtualClock clock;
  std::int64_t lastTick = 0;
  Frame last{};
  ASSERT_TRUE(PlayShow(
      options,
      [&](const TickRecord& r) {
        lastTick = r.t;
        last = *r.frame;
      },
      &clock));
  const std::int64_t second = SpanOfEffect(2).LengthMs();
  ASSERT_EQ(drawn.size(), 2u);  // the press, and effect 1 beginning
  EXPECT_EQ(drawn[1].first, second);
  const ShowPhrases ab = PhrasesOfMessage("AB");
  EXPECT_EQ(drawn[1].second, SnapshotOfEffect(1, &ab).state.Drawn);
  // The show stops where effect 2 would begin, on its last picture.
  EXPECT_TRUE(clock.Over());
  EXPECT_LT(lastTick, second + SpanOfEffect(1, &ab).LengthMs());
  EXPECT_EQ(clock.show().Drawn, last);
}

// The picture a show file shows at `ms`, on the virtual clock.
Frame PictureAt(const std::shared_ptr<const ShowFile>& file, std::int64_t ms) {
  PlayOptions options;
  options.show = file;
  Frame shown{};
  options.onPicture = [&](std::int64_t t, const Frame& frame) {
    if (t <= ms) shown = frame;
  };
  PlayShow(options, [&](const TickRecord& r) {
    if (r.t <= ms) shown = *r.frame;
  });
  return shown;
}

TEST(ShowFilePlayer, PlaysAsTheVirtualClockAndJumpsFromItemToItem) {
  const auto file = Parsed("9 ОТКРЫТО\n3*2 Привет\n12\n9 Пока\n");
  Player player([] { return At(0); });
  player.UseShowFile(file, At(0));
  EXPECT_EQ(player.CurrentEffect(), 0);
  player.Press(At(0));
  EXPECT_EQ(player.CurrentItem(), 0);
  EXPECT_EQ(player.CurrentLabel(), 9);
  const std::int64_t second = file->items[0].run.lengthMs;
  for (const std::int64_t ms :
       {std::int64_t{0}, std::int64_t{1000}, second, second + 500, file->LengthMs() + 3000}) {
    FireUntil(player, ms);
    EXPECT_EQ(player.Picture(), PictureAt(file, ms)) << ms;
  }
  EXPECT_TRUE(player.Over());
  EXPECT_EQ(player.CurrentItem(), 3);

  // → and ← go from item to item; a label plays the first item of its effect.
  player.PreviousEffect(At(0));
  EXPECT_EQ(player.CurrentItem(), 2);
  EXPECT_EQ(player.CurrentLabel(), 12);
  EXPECT_EQ(player.Picture(), PictureAt(file, second + 2 * file->items[1].run.lengthMs));
  player.NextEffect(At(0));
  player.NextEffect(At(0));  // nothing past the last
  EXPECT_EQ(player.CurrentItem(), 3);
  player.PlayEffect(3, At(0));
  EXPECT_EQ(player.CurrentItem(), 1);
  EXPECT_EQ(player.Picture(), PictureAt(file, second));
  player.PlayEffect(5, At(0));  // not in the show: nothing
  EXPECT_EQ(player.CurrentItem(), 1);
  EXPECT_EQ(player.Tip(5), "Эффект 5 · нет в этом показе");
  const ShowPhrases hello = PhrasesOfMessage("Привет");
  EXPECT_EQ(player.Tip(3), EffectTip(3, &hello));

  // Back to the built-in show: the labels' own effects again, each its item.
  player.UseShowFile(nullptr, At(0));
  EXPECT_EQ(player.CurrentItem(), 0);
  EXPECT_EQ(player.CurrentEffect(), 1);
  EXPECT_EQ(player.Tip(5), EffectTip(5));
}

}  // namespace
}  // namespace runline
