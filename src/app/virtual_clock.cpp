#include "app/virtual_clock.h"

#include <algorithm>
#include <stdexcept>

#include "app/show_script.h"

namespace runline {

VirtualClock::VirtualClock() {
  program_.raised = [this](std::string_view message) { exceptions_.emplace_back(message); };
}

std::optional<std::int64_t> VirtualClock::NextTickAt() const {
  if (!show().TimerEnabled) return std::nullopt;
  return nextTick_;
}

void VirtualClock::AdvanceTo(std::int64_t t) {
  if (t < now_) throw std::logic_error("the virtual clock cannot go back");
  if (NextTickAt() && nextTick_ < t) throw std::logic_error("a tick falls due before that time");
  now_ = t;
}

ShowCursor::Tick VirtualClock::RunTick() {
  if (!NextTickAt()) throw std::logic_error("the timer is off");
  now_ = nextTick_;
  // The period runs on unless the handler restarts it.
  nextTick_ = now_ + show().Interval;
  return program_.Tick();
}

void VirtualClock::SkipIdleTicksThrough(std::int64_t t) {
  if (!Idle()) throw std::logic_error("ticks that play cannot be skipped");
  if (!NextTickAt() || nextTick_ > t) return;
  const std::int64_t period = show().Interval == 0 ? 1 : show().Interval;
  const std::int64_t skipped = (t - nextTick_) / period + 1;
  now_ = nextTick_ + (skipped - 1) * period;
  nextTick_ += skipped * period;
}

void VirtualClock::RestartTimer(std::uint32_t intervalMs) { ContinueTimer(intervalMs, intervalMs); }

void VirtualClock::ContinueTimer(std::uint32_t, std::uint32_t nextTickInMs) {
  nextTick_ = now_ + nextTickInMs;
}

namespace {

// PlayShow's walker: the virtual clock, recording the ticks that play.
class Recorder {
 public:
  Recorder(const PlayOptions& options, const std::function<void(const TickRecord&)>& onTick, VirtualClock& vc)
      : options_(options), onTick_(onTick), vc_(vc) {
    rec_.frame = &vc.show().Drawn;
  }

  bool Done(const ShowScript<std::int64_t>& script) const {
    return !script.PressesLeft() && !options_.presses.empty() && vc_.Over();
  }
  std::optional<std::int64_t> NextTick(const ShowScript<std::int64_t>& script) {
    if (const auto due = vc_.NextTickAt();
        due && vc_.Idle() && script.PressesLeft() && *due <= script.NextPress())
      vc_.SkipIdleTicksThrough(script.NextPress());  // a long wait after the end costs nothing
    return vc_.NextTickAt();
  }
  bool Reach(const ShowScript<std::int64_t>::Next&) const { return true; }

  void Tick(std::int64_t) {
    const bool playing = !vc_.Idle();
    std::uint16_t step = vc_.show().Step;
    const ShowCursor::Tick ran = vc_.RunTick();
    if (ran == ShowCursor::Tick::kNextItem) {
      // The item begins as `--effect N` does: with the tick that lit its
      // label, or for effect 1 with the press's picture.
      const ShowItem& item = *vc_.program().Current();
      step = item.run.startStep;
      if (item.effect == 1) {
        Picture();
        return;
      }
    }
    if (playing && ran != ShowCursor::Tick::kEnded) Record(step);
  }

  void Press(std::int64_t at) {
    vc_.AdvanceTo(at);
    vc_.Press();
    Picture();
    // A show file that starts with an effect other than 1 starts as
    // `--effect N` does: with the tick that lit its label.
    if (const ShowItem& first = *vc_.program().Current(); first.effect != 1) Record(first.run.startStep);
  }

 private:
  void Picture() const {
    if (options_.onPicture) options_.onPicture(vc_.Now(), vc_.show().Drawn);
  }
  void Record(std::uint16_t step) {
    ++rec_.n;
    rec_.t = vc_.Now();
    rec_.step = step;
    rec_.interval = vc_.show().Interval;
    rec_.labels = vc_.HighlightedLabels();
    onTick_(rec_);
  }

  const PlayOptions& options_;
  const std::function<void(const TickRecord&)>& onTick_;
  VirtualClock& vc_;
  TickRecord rec_;
};

}  // namespace

bool PlayShow(const PlayOptions& options, const std::function<void(const TickRecord&)>& onTick,
              VirtualClock* clock) {
  VirtualClock own;
  VirtualClock& vc = clock ? *clock : own;
  if (options.phrases) vc.UsePhrases(*options.phrases);
  if (options.show) vc.UseShowFile(options.show);
  ShowScript<std::int64_t> script(options.presses);
  // A show still playing this long after the last press never ends.
  const std::int64_t limit =
      options.show ? std::max(options.limitMs, options.show->LengthMs() + 60'000) : options.limitMs;
  if (!options.presses.empty()) script.EndAt(options.presses.back() + limit, true);
  Recorder recorder(options, onTick, vc);
  return WalkShow(script, recorder);
}

}  // namespace runline
