// When the window's ticks fall due: on a grid anchored at the last restart,
// so that a late tick does not push the later ones back.
#pragma once

#include <chrono>
#include <cstdint>

namespace runline {

class TickGrid {
 public:
  using Clock = std::chrono::steady_clock;

  // A new period starts at `now`: ticks are due at now + I, now + 2I, ...
  void Restart(Clock::time_point now, std::uint32_t intervalMs) {
    anchor_ = now;
    k_ = 1;
    interval_ = std::chrono::milliseconds(intervalMs);
  }

  Clock::time_point Due() const { return anchor_ + k_ * interval_; }

  // The tick due now runs at `now`; returns the deadline it stands for and
  // moves on to the next one. A tick more than a period late (a suspended
  // or stalled machine) starts the grid anew from `now`: the missed ticks
  // are dropped rather than rushed through in a burst.
  Clock::time_point Take(Clock::time_point now) {
    Clock::time_point due = Due();
    if (now - due > interval_) {
      anchor_ = now;
      k_ = 0;
      due = now;
    }
    ++k_;
    return due;
  }

 private:
  Clock::time_point anchor_{};
  std::int64_t k_ = 0;
  std::chrono::milliseconds interval_{0};
};

}  // namespace runline
