// Pausing the tick schedule: nothing ticks while paused, and the rest of the
// show comes exactly the length of the pause later, wherever it falls.
#include <gtest/gtest.h>

#include "app/player.h"
#include "app/tick_grid.h"
#include "app/virtual_clock.h"
#include "support/show_trace.h"

namespace runline {
namespace {

using testing::PlayRecorded;
using testing::SameFrame;
using testing::ShowRun;
using testing::TickShot;

using Clock = Player::Clock;
const Clock::time_point kT0{};
Clock::time_point At(std::int64_t ms) { return kT0 + std::chrono::milliseconds(ms); }

// The show from a press at 0, paused at `at` for `length` ms, each tick run
// at its deadline.
ShowRun PlayPaused(std::int64_t at, std::int64_t length) {
  ShowRun run;
  Player player([] { return kT0; });
  player.Press(At(0));
  std::uint32_t n = 0;
  auto tick = [&] {
    const Clock::time_point due = *player.NextWake();
    const std::uint16_t step = player.show().Step;
    player.Fire(due);
    TickShot shot;
    shot.n = ++n;
    shot.t = std::chrono::duration_cast<std::chrono::milliseconds>(due - kT0).count();
    shot.step = step;
    shot.interval = player.Interval();
    for (int k = 1; k <= kLabelCount; ++k) {
      if (player.Labels()[static_cast<std::size_t>(k)].background == SysColor::clHighlight)
        shot.labels |= 1u << k;
    }
    shot.frame = player.Picture();
    run.ticks.push_back(shot);
  };
  while (*player.NextWake() <= At(at)) tick();
  player.TogglePause(At(at));
  EXPECT_FALSE(player.NextWake()) << "nothing is due while paused";
  EXPECT_FALSE(player.Fire(At(at + length))) << "nothing runs while paused";
  player.TogglePause(At(at + length));
  while (player.show().Step <= kLastState) tick();
  run.ended = true;
  return run;
}

TEST(Pause, ShiftsTheRestOfTheShowByExactlyThePause) {
  static const ShowRun whole = PlayRecorded({0});
  struct Case {
    const char* where;
    std::int64_t at, length;
  };
  // Ticks of effect 1 fall every 20 ms; state 2's tick at 3500 ms starts a
  // 2-second pause; effect 9 ticks every 5 ms.
  for (const Case c : {Case{"mid-interval", 1010, 2500},
                       {"at a tick, after it ran", 1000, 37},
                       {"at the press", 0, 5000},
                       {"during a 2-s pause", 4200, 1},
                       {"with no length", 2222, 0},
                       {"in a 5 ms stretch", whole.First(47).t + 2, 9999}}) {
    SCOPED_TRACE(c.where);
    const ShowRun paused = PlayPaused(c.at, c.length);
    ASSERT_EQ(paused.ticks.size(), whole.ticks.size());
    for (std::size_t i = 0; i < whole.ticks.size(); ++i) {
      const auto& w = whole.ticks[i];
      const auto& p = paused.ticks[i];
      ASSERT_EQ(p.t, w.t <= c.at ? w.t : w.t + c.length) << "tick " << w.n;
      ASSERT_EQ(p.step, w.step) << "tick " << w.n;
      ASSERT_EQ(p.interval, w.interval) << "tick " << w.n;
      ASSERT_EQ(p.labels, w.labels) << "tick " << w.n;
      ASSERT_TRUE(SameFrame(w.frame, p.frame)) << "tick " << w.n;
    }
  }
}

TEST(Pause, ARestartWhilePausedWaitsForTheResume) {
  Clock::time_point now = At(0);
  Player player([&] { return now; });
  player.Press(now);
  player.Fire(At(20));
  player.TogglePause(At(25));
  now = At(100);
  SetTimerInterval(player.show(), 300);  // restarts the period while paused
  player.TogglePause(At(500));
  EXPECT_EQ(player.NextWake(), At(800)) << "the whole new period after the resume";
}

TEST(TickGrid, APauseKeepsWhatWasLeftOfThePeriod) {
  using std::chrono::milliseconds;
  const TickGrid::Clock::time_point t0{};
  TickGrid grid;
  grid.Restart(t0, 40);
  grid.Take(t0 + milliseconds(40));
  const auto left = grid.LeftAt(t0 + milliseconds(55));
  EXPECT_EQ(left, milliseconds(25));
  grid.Resume(t0 + milliseconds(1055), 40, left);
  EXPECT_EQ(grid.NextWake(), t0 + milliseconds(1080));
  grid.Take(t0 + milliseconds(1080));
  EXPECT_EQ(grid.NextWake(), t0 + milliseconds(1120)) << "then one every interval";

  // Behind at the pause: the tick is due at once after the resume, and the
  // missed ones are not run in a burst.
  EXPECT_EQ(grid.LeftAt(t0 + milliseconds(1300)), milliseconds(0));
  grid.Resume(t0 + milliseconds(2000), 40, milliseconds(0));
  EXPECT_EQ(grid.Take(t0 + milliseconds(2000)), t0 + milliseconds(2000));
  EXPECT_EQ(grid.NextWake(), t0 + milliseconds(2040));

  // A pause just after that tick, when the next was already due: the resume
  // still leaves half a period after the tick that ran, so its picture is seen.
  grid.Resume(t0 + milliseconds(2001), 40, grid.LeftAt(t0 + milliseconds(2050)));
  EXPECT_EQ(grid.NextWake(), t0 + milliseconds(2020));
}

}  // namespace
}  // namespace runline
