// Effects 18 and 19: the ring animation ending in an explosion, and the final
// phrase that stays.
#include <gtest/gtest.h>

#include "effects/handover.h"
#include "matrix/cp1251.h"

namespace runline::testing {
namespace {

constexpr Phrase kHanging = ToCp1251(" Повисшая фраза ");

// From where the tracing leaves the show: the word on the sign, the right
// arrow head of the unfolding still in the margin, label 18, a 2 s pause.
const ShowRun& FromAnimation() {
  static const Played p = Playing(18);
  return p.run;
}

TEST(Animation, TheDotGrowsIntoARingThatDividesOverNineFrames) {
  const auto ticks = FromAnimation().OfState(65);
  ASSERT_EQ(ticks.size(), 9u);
  EXPECT_TRUE(SameFrame(FrameWith({{48, 28}, {49, 28}, {50, 28}}), ticks[0]->frame));
  const Frame twoRingsAndThread =
      FrameOf({{40, {28, 34, 65, 65, 65, 34, 34, 20, 8, 8, 8, 20, 34, 34, 65, 65, 65, 34, 28}}});
  EXPECT_TRUE(SameFrame(twoRingsAndThread, ticks[8]->frame));
  EXPECT_EQ(ticks[8]->Step, 66);
  EXPECT_EQ(ticks[8]->Tick, 39);
}

// Two rings 7 columns wide; the right one is drawn over the left where they meet.
Frame TwoRings(int leftFirst, int rightFirst) {
  constexpr std::uint8_t kRing[] = {28, 34, 65, 65, 65, 34, 28};
  Frame f{};
  for (int first : {leftFirst, rightFirst}) {
    for (int j = 0; j < 7; ++j) f[static_cast<std::size_t>(first + j)] = kRing[j];
  }
  return f;
}

TEST(Animation, TheRingsMoveApartToTheEdgesAndBackUntilTheyTouch) {
  const ShowRun& run = FromAnimation();
  EXPECT_TRUE(run.exceptions.empty());
  struct Move {
    std::uint16_t state;
    std::size_t ticks;
    int leftFirst, leftStep, rightFirst, rightStep;  // the rings' first columns on the first tick
  };
  for (const Move m : {Move{66, 39, 38, -1, 51, +1}, Move{68, 42, 1, +1, 89, -1}}) {
    const auto ticks = run.OfState(m.state);
    ASSERT_EQ(ticks.size(), m.ticks) << "state " << m.state;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const int n = static_cast<int>(i);
      ASSERT_TRUE(
          SameFrame(TwoRings(m.leftFirst + n * m.leftStep, m.rightFirst + n * m.rightStep), ticks[i]->frame))
          << "state " << m.state << " tick " << i + 1;
    }
  }
  // The margin only ever receives blanks, and only on its first two columns.
  EXPECT_EQ(run.Last(66).columns[96], 0);
  const TickShot& back = run.First(68);
  EXPECT_EQ((std::array{back.columns[96], back.columns[97], back.columns[98], back.columns[99]}),
            (std::array<std::uint8_t, 4>{0, 0, 28, 8}));
  // Where they touch, the right ring's bytes stand on the shared column.
  const TickShot& touch = run.Last(68);
  EXPECT_TRUE(SameFrame(FrameOf({{42, {28, 34, 65, 65, 65, 34, 28, 34, 65, 65, 65, 34, 28}}}), touch.frame));
}

TEST(Animation, TheRingsSquashAgainstTheEdgesAndAgainstEachOther) {
  const ShowRun& run = FromAnimation();
  struct Squash {
    std::uint16_t state;
    std::size_t tick;
    Frame frame;
  };
  const std::vector<std::uint8_t> ring6 = {28, 34, 65, 65, 34, 28};
  const std::vector<std::uint8_t> oval4 = {62, 65, 65, 62};
  const std::vector<std::uint8_t> oval3 = {62, 65, 62};
  const Squash cases[] = {
      {67, 0, FrameOf({{0, ring6}, {90, ring6}})},  {67, 1, FrameOf({{0, oval4}, {92, oval4}})},
      {67, 2, FrameOf({{0, oval3}, {93, oval3}})},  {67, 3, FrameOf({{0, oval4}, {92, oval4}})},
      {67, 4, FrameOf({{0, ring6}, {90, ring6}})},  {69, 0, FrameOf({{42, ring6}, {48, ring6}})},
      {69, 1, FrameOf({{44, oval4}, {48, oval4}})}, {69, 2, FrameOf({{45, oval3}, {48, oval3}})},
  };
  EXPECT_EQ(run.OfState(67).size(), 5u);
  EXPECT_EQ(run.OfState(69).size(), 3u);
  for (const Squash& c : cases) {
    const auto ticks = run.OfState(c.state);
    ASSERT_LT(c.tick, ticks.size());
    EXPECT_TRUE(SameFrame(c.frame, ticks[c.tick]->frame)) << "state " << c.state << " tick " << c.tick + 1;
  }
}

TEST(Animation, TheRingsCollapseIntoADotThatExplodesAndLeavesTheSignDark) {
  const ShowRun& run = FromAnimation();
  const TickShot& dot = run.Last(70);
  EXPECT_TRUE(SameFrame(FrameWith({{47, 28}, {48, 28}, {49, 28}}), dot.frame));
  EXPECT_EQ(dot.Step, 71);
  EXPECT_EQ(dot.Tick, 0);
  EXPECT_EQ(dot.Counter, 0);
  EXPECT_EQ(dot.BlastFrame, 0);
  EXPECT_EQ(dot.BlastLeft, 46);
  EXPECT_EQ(dot.BlastRight, 49);
  EXPECT_EQ(dot.interval, 40u);

  const auto blast = run.OfState(71);
  ASSERT_EQ(blast.size(), 15u);
  EXPECT_TRUE(SameFrame(FrameWith({{46, 42}, {47, 28}, {49, 28}, {50, 42}}), blast.front()->frame));
  const TickShot& end = *blast.back();
  EXPECT_TRUE(SameFrame(Frame{}, end.frame));
  EXPECT_EQ(end.BlastFrame, 0);
  EXPECT_EQ(end.Step, 72);
  EXPECT_EQ(end.labels, 1u << 19);
  EXPECT_EQ(end.interval, 2000u);
}

TEST(HangingPhrase, StaysOnTheSignWhileEveryLaterTickChangesNothing) {
  const Played p = Playing(18);
  const ShowRun& run = p.run;
  ASSERT_TRUE(run.ended);
  const TickShot& last = run.ticks.back();
  EXPECT_EQ(last.step, 72);
  EXPECT_EQ(last.Step, 73);
  EXPECT_TRUE(SameFrame(Laid(kHanging.view()), last.frame));
  EXPECT_EQ(last.labels, 1u << 19);
  EXPECT_EQ(last.interval, 40u);

  for (int i = 1; i <= 5; ++i) {
    p.clock->RunTick();
    const TickShot idle = TakeShot(*p.clock, 0, 73);
    EXPECT_EQ(idle.t, last.t + 40 * i);
    EXPECT_EQ(idle.columns, last.columns);
    EXPECT_EQ(idle.labels, last.labels);
    EXPECT_EQ(idle.interval, 40u);
    EXPECT_EQ(idle.Step, 73);
  }
}

}  // namespace
}  // namespace runline::testing
