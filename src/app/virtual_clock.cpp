#include "app/virtual_clock.h"

#include <stdexcept>

#include "app/sequencer.h"
#include "app/show_script.h"

namespace runline {

std::optional<std::int64_t> VirtualClock::NextTickAt() const {
  if (!show_.TimerEnabled) return std::nullopt;
  return nextTick_;
}

void VirtualClock::AdvanceTo(std::int64_t t) {
  if (t < now_) throw std::logic_error("the virtual clock cannot go back");
  if (NextTickAt() && nextTick_ < t) throw std::logic_error("a tick falls due before that time");
  now_ = t;
}

void VirtualClock::Press() { HandleClick(show_); }

void VirtualClock::RunTick() {
  if (!NextTickAt()) throw std::logic_error("the timer is off");
  now_ = nextTick_;
  // The period runs on unless the handler restarts it.
  nextTick_ = now_ + show_.Interval;
  HandleTimer(show_);
}

bool VirtualClock::Idle() const { return show_.Running != 1 || show_.Step == 0 || show_.Step > kLastState; }

void VirtualClock::SkipIdleTicksThrough(std::int64_t t) {
  if (!Idle()) throw std::logic_error("ticks that play cannot be skipped");
  if (!NextTickAt() || nextTick_ > t) return;
  const std::int64_t period = show_.Interval == 0 ? 1 : show_.Interval;
  const std::int64_t skipped = (t - nextTick_) / period + 1;
  now_ = nextTick_ + (skipped - 1) * period;
  nextTick_ += skipped * period;
}

void VirtualClock::RestartTimer(std::uint32_t intervalMs) { ContinueTimer(intervalMs, intervalMs); }

void VirtualClock::ContinueTimer(std::uint32_t, std::uint32_t nextTickInMs) {
  nextTick_ = now_ + nextTickInMs;
}

void VirtualClock::SetLabelBackground(int label, SysColor color) {
  labels_.at(static_cast<std::size_t>(label)).background = color;
  const std::uint32_t bit = 1u << label;
  highlighted_ = color == SysColor::clHighlight ? (highlighted_ | bit) : (highlighted_ & ~bit);
}

void VirtualClock::SetLabelTextColor(int label, SysColor color) {
  labels_.at(static_cast<std::size_t>(label)).text = color;
}

void VirtualClock::ShowException(std::string_view message) { exceptions_.emplace_back(message); }

bool PlayShow(const PlayOptions& options, const std::function<void(const TickRecord&)>& onTick,
              VirtualClock* clock) {
  VirtualClock own;
  VirtualClock& vc = clock ? *clock : own;
  Show& s = vc.show();
  if (options.phrases) s.phrases = options.phrases;
  ShowScript<std::int64_t> script(options.presses);
  // A show still playing this long after the last press never ends.
  if (!options.presses.empty()) script.EndAt(options.presses.back() + options.limitMs, true);
  TickRecord rec;
  rec.frame = &s.Drawn;
  for (;;) {
    if (!script.PressesLeft() && !options.presses.empty() && s.Step > kLastState) return true;
    if (const auto due = vc.NextTickAt();
        due && vc.Idle() && script.PressesLeft() && *due <= script.NextPress())
      vc.SkipIdleTicksThrough(script.NextPress());  // a long wait after the end costs nothing
    const auto next = script.After(vc.NextTickAt());
    if (next.cue == Cue::kTick) {
      const bool playing = !vc.Idle();
      const std::uint16_t step = s.Step;
      vc.RunTick();
      if (playing) {
        ++rec.n;
        rec.t = vc.Now();
        rec.step = step;
        rec.interval = s.Interval;
        rec.labels = vc.HighlightedLabels();
        onTick(rec);
      }
    } else if (next.cue == Cue::kPress) {
      vc.AdvanceTo(next.at);
      script.Pressed();
      vc.Press();
      if (options.onPress) options.onPress(vc.Now(), s.Drawn);
    } else {
      return false;  // the show did not end in time, or nothing is left to happen
    }
  }
}

}  // namespace runline
