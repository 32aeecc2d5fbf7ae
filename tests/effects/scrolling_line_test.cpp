// Effects 1 to 3 on the virtual clock: the running line, the pause and run-out,
// and the phrase whose letters rise away.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/virtual_clock.h"
#include "effects/opening_show.h"
#include "matrix/cp1251.h"
#include "matrix/font.h"
#include "matrix/matrix.h"

namespace runline::testing {
namespace {

constexpr Phrase kRunningLine = ToCp1251("Бегущая строка с паузой 2 сек ");
constexpr Phrase kRising = ToCp1251(" Уходящая вверх ");

// Sixteen characters in their slots on a dark sign, as PlaceText lays them out.
Frame Placed(std::string_view text) {
  VirtualClock clock;
  Show& s = clock.show();
  s.CurrentText = text;
  PlaceText(s);
  DrawMatrix(s);
  return s.Drawn;
}

// The running line after tick t: character k's first column at 96 - t + 6(k - 1).
Frame RunningLineAfter(int t) {
  Frame f{};
  const std::string_view text = kRunningLine.view();
  for (int k = 1; k <= static_cast<int>(text.size()); ++k) {
    auto code = static_cast<std::uint8_t>(text[static_cast<std::size_t>(k - 1)]);
    if (code >= 192) code = static_cast<std::uint8_t>(code - 64);
    const Glyph& g = GlyphFor(code);
    for (int j = 0; j < 5; ++j) {
      const int column = 96 - t + 6 * (k - 1) + j;
      if (column >= 0 && column < 96) f[static_cast<std::size_t>(column)] = g[static_cast<std::size_t>(j)];
    }
  }
  return f;
}

bool Dark(const std::array<std::uint8_t, ColumnMemory::kSize>& columns, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i <= to; ++i) {
    if (columns[i] != 0) return false;
  }
  return true;
}

TEST(RunningLine, EnterAtTheRightEdgeOneColumnPerTick) {
  const auto ticks = OpeningShow().OfState(1);
  ASSERT_EQ(ticks.size(), 174u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    ASSERT_TRUE(SameFrame(RunningLineAfter(static_cast<int>(i) + 1), ticks[i]->frame)) << "tick " << i + 1;
  }
}

TEST(RunningLine, StopsShowingCharacters14To29AndStandsForTwoSeconds) {
  const ShowRun& run = OpeningShow();
  const TickShot& last = run.Last(1);
  EXPECT_TRUE(SameFrame(Placed(kRunningLine.view().substr(13, 16)), last.frame));
  EXPECT_EQ(last.Counter, 30);
  EXPECT_EQ(last.Tick, 0);

  const auto pause = run.OfState(2);
  ASSERT_EQ(pause.size(), 1u);
  EXPECT_TRUE(SameFrame(last.frame, pause[0]->frame));
  for (std::size_t i = 0; i < 96; ++i) EXPECT_EQ(pause[0]->columns[i], last.columns[i]) << "column " << i;
  EXPECT_TRUE(Dark(pause[0]->columns, 96, 101));
  EXPECT_EQ(pause[0]->Counter, 0);
  EXPECT_EQ(pause[0]->GlyphColumn, 102);
  EXPECT_EQ(pause[0]->labels, 1u << 2);
  EXPECT_EQ(run.First(3).t - pause[0]->t, 2000);
}

TEST(RunningLine, RunsOutAndLeavesTheSignBlankForItsLastNineTicks) {
  const auto ticks = OpeningShow().OfState(3);
  ASSERT_EQ(ticks.size(), 102u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const bool blank = ticks[i]->frame == Frame{};
    EXPECT_EQ(blank, i + 1 >= 94) << "tick " << i + 1;
  }
  EXPECT_TRUE(Dark(ticks.back()->columns, 0, 109));
  EXPECT_EQ(ticks.back()->Counter, 0);
  EXPECT_EQ(ticks.back()->labels, 1u << 3);
}

TEST(ScrollingStates, MoveThePictureOneColumnLeftPerTick) {
  const ShowRun& run = OpeningShow();
  for (std::uint16_t step : {1, 3, 4}) {
    const auto ticks = run.OfState(step);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      for (std::size_t c = 0; c < 95; ++c) {
        ASSERT_EQ(ticks[i]->frame[c], ticks[i - 1]->frame[c + 1]) << "state " << step << " tick " << i + 1;
      }
    }
  }
}

TEST(RisingPhrase, RunsInToThePlacesOfPlaceTextAndStandsForTwoSeconds) {
  const ShowRun& run = OpeningShow();
  const auto ticks = run.OfState(4);
  ASSERT_EQ(ticks.size(), 102u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(ticks[i]->frame, Frame{}) << "tick " << i + 1;
  EXPECT_TRUE(SameFrame(Placed(kRising.view()), ticks.back()->frame));
  EXPECT_TRUE(Dark(ticks.back()->columns, 96, 109)) << "the 17th character is a space";
  EXPECT_EQ(ticks.back()->interval, 2000u);
  EXPECT_EQ(ticks.back()->Tick, 0);
  EXPECT_EQ(ticks.back()->Counter, 0);
  EXPECT_EQ(run.First(5).t - ticks.back()->t, 2000);
}

TEST(RisingPhrase, LettersRiseOneCellAtATimeSevenTicksEach) {
  const ShowRun& run = OpeningShow();
  const auto before = run.Last(4).columns;
  const auto ticks = run.OfState(5);
  ASSERT_EQ(ticks.size(), 119u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const std::size_t rising = i / 7;  // the cell that moves up on this tick
    const std::size_t shift = i % 7 + 1;
    for (std::size_t c = 0; c < 110; ++c) {
      const std::size_t cell = c / 6;
      const std::uint8_t expected = cell < rising    ? 0
                                    : cell == rising ? static_cast<std::uint8_t>(before[c] >> shift)
                                                     : before[c];
      ASSERT_EQ(ticks[i]->columns[c], expected) << "tick " << i + 1 << " column " << c;
    }
  }
  EXPECT_EQ(ticks[104]->frame, Frame{}) << "blank from the 105th tick on";
  EXPECT_NE(ticks[103]->frame, Frame{});
}

TEST(RisingPhrase, HandsOverABlankSignToTheTriangles) {
  const TickShot& last = OpeningShow().Last(5);
  EXPECT_TRUE(Dark(last.columns, 0, 109));
  EXPECT_EQ(last.Step, 6);
  EXPECT_EQ(last.Tick, 0);
  EXPECT_EQ(last.Counter, 0);
  EXPECT_EQ(last.interval, 40u);
  EXPECT_EQ(last.labels, 1u << 4);
}

}  // namespace
}  // namespace runline::testing
