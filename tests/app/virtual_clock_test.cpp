// The virtual clock: the timer rule, presses against ticks, and idle time.
#include "app/virtual_clock.h"

#include <gtest/gtest.h>

#include "app/sequencer.h"
#include "support/show_trace.h"

namespace runline {
namespace {

std::uint32_t g_nextInterval = 0;
void SetsInterval(Show& s) {
  SetTimerInterval(s, g_nextInterval);
  ++s.Tick;
}

TEST(TimerRule, TheSameValueChangesNothingANewOneRestartsThePeriod) {
  StateTable table;
  table.Set(1, SetsInterval);
  VirtualClock clock;
  clock.show().states = &table;
  clock.Press();  // 20 ms period from 0
  clock.AdvanceTo(15);
  SetTimerInterval(clock.show(), 20);
  EXPECT_EQ(clock.NextTickAt(), 20) << "the same value must not move the next tick";
  SetTimerInterval(clock.show(), 30);
  EXPECT_EQ(clock.NextTickAt(), 45) << "a new value restarts the period now";

  g_nextInterval = 30;
  clock.RunTick();  // at 45, sets 30 again: the period runs on
  EXPECT_EQ(clock.NextTickAt(), 75);
  g_nextInterval = 2000;
  clock.RunTick();  // at 75
  EXPECT_EQ(clock.NextTickAt(), 2075);
}

TEST(TimerRule, SettingTheIntervalOfAStoppedTimerStartsNothing) {
  VirtualClock clock;
  SetTimerInterval(clock.show(), 20);
  EXPECT_FALSE(clock.NextTickAt());
  EnableTimer(clock.show());
  EXPECT_EQ(clock.NextTickAt(), 20);
}

TEST(PlayShow, APressAtTheMomentOfATickComesAfterIt) {
  StateTable table;
  table.Set(1, [](Show& s) { ++s.Tick; });
  VirtualClock clock;
  clock.show().states = &table;
  std::vector<std::int64_t> times;
  PlayOptions o;
  o.presses = {0, 40};
  o.limitMs = 100;
  const bool ended = PlayShow(
      o, [&](const TickRecord& r) { times.push_back(r.t); }, &clock);
  EXPECT_FALSE(ended) << "a show that never ends runs into the limit";
  ASSERT_GE(times.size(), 3u);
  EXPECT_EQ(times[0], 20);
  EXPECT_EQ(times[1], 40);
  EXPECT_EQ(times[2], 60) << "the press at 40 kept the 20 ms period";
  EXPECT_EQ(times.back(), 140);
}

TEST(PlayShow, IdleTicksAfterTheEndAreSkippedOnTheirGrid) {
  StateTable table;
  table.Set(1, [](Show& s) {
    SetTimerInterval(s, 20);
    s.Step = 73;
  });
  VirtualClock clock;
  clock.show().states = &table;
  std::vector<std::int64_t> times;
  PlayOptions o;
  o.presses = {0, 1'000'000'001};
  ASSERT_TRUE(PlayShow(
      o, [&](const TickRecord& r) { times.push_back(r.t); }, &clock));
  // The second press falls 1 ms after an idle tick of the 20 ms grid; the
  // interval it sets is the one in force, so the period is not restarted.
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0], 20);
  EXPECT_EQ(times[1], 1'000'000'020);
}

}  // namespace
}  // namespace runline
