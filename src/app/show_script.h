// The order of what happens to a show played from a list of presses: its
// ticks, the presses and its end. Every way of playing the show through
// time walks it with WalkShow: the virtual clock (app/virtual_clock.h),
// the snapshots of a moment (app/moments.h) and the exporter's real-time
// host (export/live_show.h), so that they agree on every tie:
//   - a tick due at the moment of a press runs first;
//   - what is due at the end's own moment happens only when the end says so
//     (a snapshot at a moment holds the press and the ticks due then; a part
//     of the show that ends where the next begins leaves them to the next).
// `Time` is the host's: whole milliseconds on the virtual clock, a
// time_point in real time.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace runline {

enum class Cue { kTick, kPress, kEnd, kNothing };

template <typename Time>
class ShowScript {
 public:
  struct Next {
    Cue cue = Cue::kNothing;
    Time at{};
  };

  // The presses, ascending.
  explicit ShowScript(std::vector<Time> presses) : presses_(std::move(presses)) {}

  // The show ends at `at`; what is due exactly then happens first when
  // `withItsMoment` is true.
  void EndAt(Time at, bool withItsMoment = false) {
    hasEnd_ = true;
    endAt_ = at;
    withItsMoment_ = withItsMoment;
  }
  std::optional<Time> End() const { return hasEnd_ ? std::optional<Time>(endAt_) : std::nullopt; }

  bool PressesLeft() const { return next_ < presses_.size(); }
  Time NextPress() const { return presses_[next_]; }
  // The press that came is done with.
  void Pressed() { ++next_; }
  // No press is left to come (a part of the show is played without them).
  void DropPresses() { next_ = presses_.size(); }

  // What comes next, given when the next tick that plays falls due (none
  // while the timer is off or the show is over).
  Next After(std::optional<Time> tick) const {
    const bool press = PressesLeft();
    if (tick && BeforeEnd(*tick) && (!press || *tick <= NextPress())) return {Cue::kTick, *tick};
    if (press && BeforeEnd(NextPress())) return {Cue::kPress, NextPress()};
    if (hasEnd_) return {Cue::kEnd, endAt_};
    return {};
  }

 private:
  bool BeforeEnd(Time t) const { return !hasEnd_ || t < endAt_ || (withItsMoment_ && t == endAt_); }

  std::vector<Time> presses_;
  std::size_t next_ = 0;
  bool hasEnd_ = false;
  Time endAt_{};
  bool withItsMoment_ = false;
};

// The one walk of a show through its script. The walker is the clock with
// the show's program (app/show_program.h) and says:
//   bool Done(const ShowScript<Time>&)    stop here (the show is over, or stopped)
//   std::optional<Time> NextTick(ShowScript<Time>&)
//                                         when the next tick that plays falls due
//                                         (none: nothing plays); it may set the end
//   bool Reach(const Next&)               waits for the cue's moment; false: woken
//                                         early, ask again
//   void Tick(Time at), void Press(Time at)
// True when the walker said Done; false when the end came or nothing was
// left to happen.
template <typename Time, typename Walker>
bool WalkShow(ShowScript<Time>& script, Walker& walker) {
  for (;;) {
    if (walker.Done(script)) return true;
    const typename ShowScript<Time>::Next next = script.After(walker.NextTick(script));
    if (next.cue == Cue::kNothing) return false;
    if (!walker.Reach(next)) continue;
    if (next.cue == Cue::kEnd) return false;
    if (next.cue == Cue::kTick) {
      walker.Tick(next.at);
    } else {
      script.Pressed();
      walker.Press(next.at);
    }
  }
}

}  // namespace runline
