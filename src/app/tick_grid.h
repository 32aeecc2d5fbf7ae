// When the window's ticks fall due: on a grid anchored at the last restart,
// so that a late tick does not push the later ones back.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace runline {

class TickGrid {
 public:
  using Clock = std::chrono::steady_clock;

  // Behind by more than this (and more than a period), the machine was
  // suspended or stalled: the missed ticks are dropped.
  static constexpr std::chrono::milliseconds kStall{250};

  // A new period starts at `now`: ticks are due at now + I, now + 2I, ...
  // A late tick may restart the period at its own deadline, already past:
  // the first tick of the new period then catches up like any other, half a
  // new period after the tick that ran last, so its picture is seen.
  void Restart(Clock::time_point now, std::uint32_t intervalMs) {
    anchor_ = now;
    k_ = 1;
    interval_ = std::chrono::milliseconds(intervalMs);
    earliest_ = lastRun_ + interval_ / 2;
  }

  Clock::time_point Due() const { return anchor_ + k_ * interval_; }

  // A pause at `now` keeps what was left of the period (nothing when the
  // tick was already due); nothing is due while paused.
  Clock::duration LeftAt(Clock::time_point now) const {
    return std::max<Clock::duration>(Due() - now, Clock::duration::zero());
  }
  // Goes on after a pause, or with a show handed over mid-period: the next
  // tick falls `left` after `now`, then one every interval from it; as after
  // a restart, never sooner than half a period after the tick that ran last.
  void Resume(Clock::time_point now, std::uint32_t intervalMs, Clock::duration left) {
    interval_ = std::chrono::milliseconds(intervalMs);
    anchor_ = now + left - interval_;
    k_ = 1;
    earliest_ = lastRun_ + interval_ / 2;
  }

  // When the next tick may run: at its deadline, but a show that has fallen
  // behind catches up with ticks at least half a period apart, never in a
  // burst.
  Clock::time_point NextWake() const { return std::max(Due(), earliest_); }

  // The next tick runs at `now`; returns the deadline it stands for. After a
  // stall the grid starts anew from `now`.
  Clock::time_point Take(Clock::time_point now) {
    Clock::time_point due = Due();
    if (now - due > std::max<Clock::duration>(interval_, kStall)) {
      anchor_ = now;
      k_ = 0;
      due = now;
    }
    ++k_;
    lastRun_ = now;
    earliest_ = now + interval_ / 2;
    return due;
  }

 private:
  Clock::time_point anchor_{};
  std::int64_t k_ = 0;
  std::chrono::milliseconds interval_{0};
  Clock::time_point earliest_{};
  Clock::time_point lastRun_{};
};

// A host's timer as the show sees it: the grid, switched on by the first
// restart, with its interval and a pause. Every front end pauses, restarts
// and takes over a show through this one piece.
class TickSchedule {
 public:
  using Clock = TickGrid::Clock;

  // A new period from `at` (the deadline of the tick that set it, or now).
  // While paused it waits for the resume with a whole period left.
  void Restart(Clock::time_point at, std::uint32_t intervalMs) {
    if (paused_) {
      Continue(at, intervalMs, std::chrono::milliseconds(intervalMs));
      return;
    }
    grid_.Restart(at, intervalMs);
    interval_ = intervalMs;
    enabled_ = true;
  }

  // Runs with this interval, the next tick `nextTickIn` from `now`.
  void Continue(Clock::time_point now, std::uint32_t intervalMs, Clock::duration nextTickIn) {
    interval_ = intervalMs;
    enabled_ = true;
    if (paused_) {
      leftAtPause_ = nextTickIn;
    } else {
      grid_.Resume(now, intervalMs, nextTickIn);
    }
  }

  // Nothing ticks until the resume, which keeps what was left of the period.
  // Both return false when there was nothing to do.
  bool Pause(Clock::time_point now) {
    if (paused_ || !enabled_) return false;
    paused_ = true;
    leftAtPause_ = grid_.LeftAt(now);
    return true;
  }
  bool Resume(Clock::time_point now) {
    if (!paused_) return false;
    paused_ = false;
    grid_.Resume(now, interval_, leftAtPause_);
    return true;
  }

  bool Enabled() const { return enabled_; }
  bool Paused() const { return paused_; }
  // True when a tick is to be waited for.
  bool Ticking() const { return enabled_ && !paused_; }
  std::uint32_t Interval() const { return interval_; }
  const TickGrid& grid() const { return grid_; }
  // The next tick runs at `now`; returns the deadline it stands for.
  Clock::time_point Take(Clock::time_point now) { return grid_.Take(now); }

 private:
  TickGrid grid_;
  std::uint32_t interval_ = 0;
  bool enabled_ = false;
  bool paused_ = false;
  Clock::duration leftAtPause_{};
};

}  // namespace runline
