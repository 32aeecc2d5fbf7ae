// The window's tick deadlines, without a window: restarts by late ticks.
#include "app/tick_grid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace runline {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

std::int64_t Ms(TickGrid::Clock::time_point t) {
  return (t - TickGrid::Clock::time_point{}) / milliseconds(1);
}

TEST(TickGrid, ARestartByALateTickCatchesUpHalfANewPeriodAfterIt) {
  const TickGrid::Clock::time_point t0{};
  TickGrid grid;
  grid.Restart(t0 + milliseconds(20), 300);
  // The window is busy from 250 to 500 ms: the tick due at 320 runs at 500
  // and sets 40 ms, restarting the period at its own deadline.
  ASSERT_EQ(Ms(grid.Take(t0 + milliseconds(500))), 320);
  grid.Restart(t0 + milliseconds(320), 40);
  EXPECT_EQ(Ms(grid.Due()), 360);
  EXPECT_EQ(Ms(grid.NextWake()), 520) << "not at once: the picture of the tick at 320 would never be shown";

  // From there on the usual catch-up, 20 ms apart, back onto the 40-ms grid.
  std::vector<std::int64_t> due, ran;
  for (int i = 0; i < 10; ++i) {
    const auto wake = grid.NextWake();
    ran.push_back(Ms(wake));
    due.push_back(Ms(grid.Take(wake + microseconds(50))));
  }
  EXPECT_EQ(due, (std::vector<std::int64_t>{360, 400, 440, 480, 520, 560, 600, 640, 680, 720}));
  EXPECT_EQ(ran, (std::vector<std::int64_t>{520, 540, 560, 580, 600, 620, 640, 660, 680, 720}));
}

TEST(TickGrid, ARestartOnTimeOrByAPressKeepsItsFullFirstPeriod) {
  const TickGrid::Clock::time_point t0{};
  TickGrid grid;
  grid.Restart(t0, 300);
  ASSERT_EQ(Ms(grid.Take(t0 + milliseconds(300))), 300);
  grid.Restart(t0 + milliseconds(300), 40);  // set by a tick that ran on time
  EXPECT_EQ(Ms(grid.NextWake()), 340);
  grid.Take(t0 + milliseconds(340));
  grid.Restart(t0 + milliseconds(341), 10);  // a press 1 ms after a tick
  EXPECT_EQ(Ms(grid.NextWake()), 351);
}

}  // namespace
}  // namespace runline
