// Effects 1 to 8 as a whole: ticks, durations, the highlight, the interval in
// force in each state and the passes of the looping effects.
#include <gtest/gtest.h>

#include <cstdint>

#include "effects/opening_show.h"

namespace runline::testing {
namespace {

struct EffectCase {
  int effect;
  std::uint16_t first, last;  // its states
  std::size_t ticks;
  std::int64_t ms;  // from its first tick to the first tick of the next effect
};

// clang-format off
constexpr EffectCase kEffects[] = {
    // effect, states, ticks, ms
    {1, 1, 1, 174, 3480},
    {2, 2, 3, 103, 4040},
    {3, 4, 5, 221, 8780},
    {4, 6, 11, 120, 4800},
    {5, 12, 17, 120, 4800},
    {6, 18, 23, 120, 7200},
    {7, 24, 41, 90, 5400},
    {8, 42, 46, 150, 6000},
};
// clang-format on

TEST(OpeningEffects, RunTheirTicksAndDurationsWithTheHighlightMovingOn) {
  const ShowRun& run = OpeningShow();
  EXPECT_TRUE(run.exceptions.empty());
  std::size_t total = 0;
  for (const EffectCase& e : kEffects) {
    std::vector<const TickShot*> ticks;
    for (const TickShot& t : run.ticks) {
      if (t.step >= e.first && t.step <= e.last) ticks.push_back(&t);
    }
    ASSERT_EQ(ticks.size(), e.ticks) << "effect " << e.effect;
    total += ticks.size();
    EXPECT_EQ(run.First(static_cast<std::uint16_t>(e.last + 1)).t - ticks.front()->t, e.ms)
        << "effect " << e.effect;
    // Effect 2 takes the highlight at its first tick, the others hand it on at their last.
    for (const TickShot* t : ticks) {
      const bool movedOn = t == ticks.back() && e.effect > 1;
      EXPECT_EQ(t->labels, 1u << (movedOn ? e.effect + 1 : e.effect))
          << "effect " << e.effect << " tick " << t->n;
    }
  }
  EXPECT_EQ(total, 1098u);
  EXPECT_EQ(run.First(47).n, 1099u) << "the ticks of effects 1 to 8 come first and in a row";
}

struct IntervalCase {
  std::uint16_t first, last;
  std::uint32_t ms;  // in force after every tick of these states
};

TEST(OpeningEffects, KeepTheIntervalOfEachState) {
  constexpr IntervalCase kIntervals[] = {
      {1, 1, 20}, {2, 2, 2000}, {3, 4, 20}, {5, 17, 40}, {18, 41, 60}, {42, 46, 40},
  };
  const ShowRun& run = OpeningShow();
  for (const IntervalCase& c : kIntervals) {
    for (std::uint16_t step = c.first; step <= c.last; ++step) {
      const auto ticks = run.OfState(step);
      ASSERT_FALSE(ticks.empty()) << "state " << step;
      for (const TickShot* t : ticks) {
        const std::uint32_t expected = step == 4 && t == ticks.back() ? 2000 : c.ms;
        EXPECT_EQ(t->interval, expected) << "state " << step << " tick " << t->n;
      }
    }
  }
}

struct LoopCase {
  std::uint16_t first, last, passes;
};

TEST(OpeningEffects, LoopThroughTheirPassesAndGoOnAfterTheLast) {
  constexpr LoopCase kLoops[] = {{6, 11, 20}, {12, 17, 20}, {18, 23, 20}, {24, 41, 5}, {42, 46, 30}};
  const ShowRun& run = OpeningShow();
  for (const LoopCase& c : kLoops) {
    for (std::uint16_t step = c.first; step <= c.last; ++step) {
      ASSERT_EQ(run.OfState(step).size(), c.passes) << "state " << step;
    }
    const auto ends = run.OfState(c.last);
    for (std::size_t pass = 0; pass < ends.size(); ++pass) {
      const bool lastPass = pass + 1 == ends.size();
      EXPECT_EQ(ends[pass]->Step, lastPass ? c.last + 1 : c.first) << "state " << c.last << " pass " << pass;
      EXPECT_EQ(ends[pass]->Tick, lastPass ? 0 : pass + 1) << "state " << c.last << " pass " << pass;
    }
  }
}

TEST(OpeningEffects, PatternsLeaveTheMarginAndTheStagingPlaneAlone) {
  const ShowRun& run = OpeningShow();
  const auto before = run.Last(5).columns;
  const TickShot& exit = run.Last(46);
  for (const TickShot& t : run.ticks) {
    if (t.step < 6 || &t == &exit) continue;
    if (t.step > 46) break;
    for (std::size_t i = 96; i < before.size(); ++i) {
      ASSERT_EQ(t.columns[i], before[i]) << "state " << t.step << " tick " << t.n << " column " << i;
    }
  }
}

}  // namespace
}  // namespace runline::testing
