// Effects 12 and 13, played on the virtual clock from the hand-over of the
// compressed phrase: the countdown with its bursts and the scattered bursts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "effects/handover.h"
#include "matrix/blast.h"
#include "matrix/cp1251.h"
#include "matrix/font.h"
#include "matrix/matrix.h"
#include "support/show_trace.h"

namespace runline {
namespace {

using testing::ExpectInWholeShow;
using testing::FrameWith;
using testing::Label;
using testing::LitAt;
using testing::Played;
using testing::Playing;
using testing::SameFrame;
using testing::ShowRun;
using testing::TickShot;

constexpr Phrase kPrinting = ToCp1251("Печать по букве ");
constexpr std::array<int, 9> kSites = {60, 30, 85, 20, 70, 40, 25, 50, 80};

// From where the compressed phrase leaves the show: label 12 lit, the sign
// and its margin dark, the digits loaded, the first tick 1 s away (t = 0 is
// the hand-over); played until the show has left state 57. The staging plane
// is filled with bytes that must stay put.
const Played& Effects12And13() {
  static const Played p = Playing(12, 57, [](Show& s) {
    for (std::size_t i = kStagingBase; i < ColumnMemory::kSize; ++i)
      s.Columns[i] = static_cast<std::uint8_t>(i);
  });
  return p;
}

// The ticks of one pass each: the states in the order they run.
std::vector<std::uint16_t> Passes(std::vector<std::uint16_t> pass, int count) {
  std::vector<std::uint16_t> all;
  for (int i = 0; i < count; ++i) all.insert(all.end(), pass.begin(), pass.end());
  return all;
}

// The square at site s lit on a dark sign, and the first frame of its burst.
Frame Square(int s) { return FrameWith({{s, 28}, {s + 1, 28}, {s + 2, 28}}); }
Frame FirstBurstFrame(int s) {
  Frame f = FrameWith({{s - 1, 42}, {s, 28}, {s + 2, 28}});
  if (s + 3 < 96) f[s + 3] = 42;
  return f;
}

// Checks one burst: the square, 15 frames starting as a star and ending dark.
void ExpectBurst(const std::vector<TickShot>& ticks, std::size_t square, int site) {
  SCOPED_TRACE(::testing::Message() << "burst at " << site << ", tick " << ticks[square].n);
  EXPECT_TRUE(SameFrame(Square(site), ticks[square].frame));
  EXPECT_EQ(ticks[square].BlastFrame, 0);
  EXPECT_EQ(ticks[square].BlastLeft, site - 1);
  EXPECT_EQ(ticks[square].BlastRight, site + 2);
  EXPECT_TRUE(SameFrame(FirstBurstFrame(site), ticks[square + 1].frame));
  for (std::size_t f = 1; f < 15; ++f) EXPECT_EQ(ticks[square + f].BlastFrame, f) << "frame " << f;
  EXPECT_TRUE(SameFrame(Frame{}, ticks[square + 15].frame));
  EXPECT_EQ(ticks[square + 15].BlastFrame, 0);
}

TEST(Countdown, TenDigitsFromNineToZeroEachBurstingAtTheCentre) {
  const std::vector<TickShot>& ticks = Effects12And13().run.ticks;
  std::vector<std::uint16_t> steps;
  for (std::size_t i = 0; i < 180 && i < ticks.size(); ++i) steps.push_back(ticks[i].step);
  std::vector<std::uint16_t> pass = {51, 52};
  pass.insert(pass.end(), 15, 53);
  pass.push_back(54);
  ASSERT_EQ(steps, Passes(pass, 10));
  for (int d = 0; d < 10; ++d) {
    const std::size_t first = 18 * static_cast<std::size_t>(d);
    const Glyph& digit = GlyphFor(static_cast<std::uint8_t>('9' - d));
    Frame expected{};
    for (std::size_t j = 0; j < 5; ++j) expected[46 + j] = digit[j];
    EXPECT_TRUE(SameFrame(expected, ticks[first].frame)) << "digit " << 9 - d;
    EXPECT_EQ(ticks[first].Counter, d + 1);
    ExpectBurst(ticks, first + 1, 47);
  }
  EXPECT_EQ(ticks[179].Step, 55);
  EXPECT_EQ(ticks[179].Counter, 0);
  EXPECT_EQ(ticks[179].labels, Label(13));
}

TEST(ScatteredBursts, NineBurstsAtTheSitesInOrder) {
  const Played& p = Effects12And13();
  const std::vector<TickShot>& ticks = p.run.ticks;
  ASSERT_EQ(ticks.size(), 180u + 153u);
  std::vector<std::uint16_t> steps;
  for (std::size_t i = 180; i < ticks.size(); ++i) steps.push_back(ticks[i].step);
  std::vector<std::uint16_t> pass = {55};
  pass.insert(pass.end(), 15, 56);
  pass.push_back(57);
  ASSERT_EQ(steps, Passes(pass, 9));
  for (std::size_t n = 0; n < kSites.size(); ++n) ExpectBurst(ticks, 180 + 17 * n, kSites[n]);

  const TickShot& exit = ticks.back();
  EXPECT_EQ(exit.Step, 58);
  EXPECT_EQ(exit.Tick, 0);
  EXPECT_EQ(exit.Counter, 0);
  EXPECT_EQ(exit.interval, 1000u);
  EXPECT_EQ(exit.labels, Label(14));
  EXPECT_EQ(p.end().CurrentText, kPrinting.view());
}

// The bursts at 85 and 80 spill into the entry margin, where the bytes stay;
// nothing is written beyond column 102 or into the staging plane.
TEST(ScatteredBursts, SparksPastTheRightEdgeStayInTheMargin) {
  const Played& p = Effects12And13();
  const std::vector<TickShot>& ticks = p.run.ticks;
  ASSERT_EQ(ticks.size(), 333u);
  const auto margin = [](const TickShot& t) {
    return std::vector<std::uint8_t>(t.columns.begin() + 96, t.columns.begin() + 110);
  };
  const std::size_t after85 = 180 + 17 * 2 + 15;
  EXPECT_EQ(margin(ticks[after85]), (std::vector<std::uint8_t>{34, 66, 2, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(margin(ticks.back()), (std::vector<std::uint8_t>{0, 0, 2, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (const TickShot& t : ticks) {
    for (std::size_t i = 103; i < 300; ++i)
      ASSERT_EQ(t.columns[i], p.handedOver.Columns[i]) << "column " << i;
  }
}

TEST(CountdownAndBursts, TickCountsIntervalsAndDurations) {
  const ShowRun& run = Effects12And13().run;
  EXPECT_TRUE(run.exceptions.empty());
  const std::pair<std::uint16_t, std::uint32_t> intervals[] = {{51, 500}, {52, 40}, {53, 40},
                                                               {54, 40},  {55, 40}, {56, 40}};
  for (const auto& [state, ms] : intervals) {
    for (const TickShot* t : run.OfState(state))
      ASSERT_EQ(t->interval, ms) << "state " << state << ", tick " << t->n;
  }
  const auto nexts = run.OfState(57);
  for (std::size_t i = 0; i + 1 < nexts.size(); ++i) EXPECT_EQ(nexts[i]->interval, 40u);
  EXPECT_EQ(nexts.back()->interval, 1000u);

  // Digit d shows 1.0 s + 1.18 s d after the highlight of label 12.
  const auto digits = run.OfState(51);
  ASSERT_EQ(digits.size(), 10u);
  for (std::size_t d = 0; d < digits.size(); ++d) EXPECT_EQ(digits[d]->t, 1000 + 1180 * std::int64_t(d));
  EXPECT_EQ(run.ticks[179].t, 12760);  // label 13 lights
  EXPECT_EQ(run.ticks[180].t, 12800);  // the first square, 40 ms on
  EXPECT_EQ(run.ticks.back().t - run.ticks[179].t, 6120);
}

TEST(InTheWholeShow, CountdownAndScatteredBurstsKeepTheirTicksAndDurations) {
  ExpectInWholeShow({{12, 51, 54, 180, 12760}, {13, 55, 57, 153, 6120}});
}

}  // namespace
}  // namespace runline
