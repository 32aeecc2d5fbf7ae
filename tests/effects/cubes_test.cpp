// Effect 8 on the virtual clock: blocks circulating along the border, and the
// hand-over to the running-in phrase.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/virtual_clock.h"
#include "effects/opening_show.h"
#include "matrix/cp1251.h"

namespace runline::testing {
namespace {

TEST(RunningCubes, FirstFrameOfEveryPass) {
  // Columns 0 to 12 and 88 to 95; the belt between repeats every five columns.
  const auto leftPart = FromRows({
      "###...##...##",
      "###...##...##",
      "......##...##",
      ".............",
      "...##...##...",
      "#####...##...",
      "#####...##...",
  });
  const auto rightPart = FromRows({
      "...#####",
      "...#####",
      "...##...",
      "........",
      "##......",
      "##...###",
      "##...###",
  });
  Frame expected{};
  Tile(expected, {leftPart.begin() + 3, leftPart.begin() + 8}, 3, 93);
  for (std::size_t c = 0; c < leftPart.size(); ++c) expected[c] = leftPart[c];
  for (std::size_t c = 0; c < rightPart.size(); ++c) expected[88 + c] = rightPart[c];

  const auto firsts = OpeningShow().OfState(42);
  ASSERT_EQ(firsts.size(), 30u);
  for (const TickShot* t : firsts) ASSERT_TRUE(SameFrame(expected, t->frame)) << "tick " << t->n;
}

int Mod5(int v) { return (v % 5 + 5) % 5; }

// Phase p: upper blocks move left, lower blocks right; bars move down the left
// end and up the right end.
Frame CirculatingAt(int p) {
  Frame f{};
  for (int c = 3; c < 93; ++c) {
    const bool upper = Mod5(c + p) == 1 || Mod5(c + p) == 2;
    const bool lower = Mod5(c - p) == 3 || Mod5(c - p) == 4;
    f[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((upper ? 7 : 0) | (lower ? 112 : 0));
  }
  std::uint8_t left = 0, right = 0;
  for (int r = 0; r < 7; ++r) {
    if (Mod5(r - p) <= 1) left |= static_cast<std::uint8_t>(1u << r);
    if (Mod5(r + p) <= 1) right |= static_cast<std::uint8_t>(1u << r);
  }
  for (std::size_t c = 0; c < 3; ++c) {
    f[c] = left;
    f[93 + c] = right;
  }
  return f;
}

TEST(RunningCubes, ChainCirculatesOneColumnOrRowPerTick) {
  const ShowRun& run = OpeningShow();
  for (std::uint16_t step = 42; step <= 46; ++step) {
    const Frame expected = CirculatingAt(step - 42);
    for (const TickShot* t : run.OfState(step)) {
      if (t == &run.Last(46)) continue;  // drawn, then cleared in the same tick
      ASSERT_TRUE(SameFrame(expected, t->frame)) << "state " << step << " tick " << t->n;
    }
  }
}

TEST(RunningCubes, ExitClearsTheSignAndPutsTheFirstLetterInTheMargin) {
  constexpr Phrase kRunningIn = ToCp1251("Набегающая фраза  ");
  VirtualClock clock;
  Show& s = clock.show();
  clock.Press();
  for (int n = 0; n < 2000 && s.Step != 46; ++n) clock.RunTick();
  for (int pass = 1; pass < 30; ++pass) {
    for (int state = 0; state < 5; ++state) clock.RunTick();
  }
  ASSERT_EQ(s.Step, 46);
  ASSERT_EQ(s.Tick, 29);
  const std::uint64_t draws = s.DrawCount;
  clock.RunTick();

  EXPECT_EQ(s.DrawCount - draws, 2u) << "the last frame, then the dark sign";
  EXPECT_EQ(s.Drawn, Frame{});
  for (std::size_t i = 0; i < 96; ++i) EXPECT_EQ(s.Columns[i], 0) << "column " << i;
  const std::uint8_t en[] = {0x7F, 0x08, 0x08, 0x08, 0x7F};  // "Н"
  for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(s.Columns[96 + j], en[j]) << "column " << 96 + j;
  EXPECT_EQ(s.CurrentText, kRunningIn.view());
  EXPECT_EQ(s.Step, 47);
  EXPECT_EQ(s.Tick, 0);
  EXPECT_EQ(s.Counter, 1);
  EXPECT_EQ(s.GlyphColumn, 102);
  EXPECT_EQ(s.GlyphChar, 141) << "Н lowered by PutGlyph";
  EXPECT_EQ(clock.HighlightedLabels(), 1u << 9);
  EXPECT_EQ(s.Interval, 40u);
  EXPECT_EQ(clock.NextTickAt(), clock.Now() + 40);
}

}  // namespace
}  // namespace runline::testing
