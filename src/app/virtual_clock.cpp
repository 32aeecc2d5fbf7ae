#include "app/virtual_clock.h"

#include <algorithm>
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

void VirtualClock::UseShowFile(std::shared_ptr<const ShowFile> file) {
  if (file) {
    cursor_.emplace(std::move(file));
  } else {
    cursor_.reset();
  }
}

void VirtualClock::Press() {
  if (cursor_) {
    cursor_->Press(show_);
  } else {
    HandleClick(show_);
  }
}

ShowCursor::Tick VirtualClock::RunTick() {
  if (!NextTickAt()) throw std::logic_error("the timer is off");
  now_ = nextTick_;
  // The period runs on unless the handler restarts it.
  nextTick_ = now_ + show_.Interval;
  if (cursor_) return cursor_->RunTick(show_);
  HandleTimer(show_);
  return ShowCursor::Tick::kRan;
}

bool VirtualClock::Idle() const { return show_.Running != 1 || show_.Step == 0 || show_.Step > kLastState; }

bool VirtualClock::Over() const { return cursor_ ? cursor_->Over() : show_.Step > kLastState; }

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
  if (options.show) vc.UseShowFile(options.show);
  ShowScript<std::int64_t> script(options.presses);
  // A show still playing this long after the last press never ends.
  const std::int64_t limit =
      options.show ? std::max(options.limitMs, options.show->LengthMs() + 60'000) : options.limitMs;
  if (!options.presses.empty()) script.EndAt(options.presses.back() + limit, true);
  TickRecord rec;
  rec.frame = &s.Drawn;
  auto record = [&](std::uint16_t step) {
    ++rec.n;
    rec.t = vc.Now();
    rec.step = step;
    rec.interval = s.Interval;
    rec.labels = vc.HighlightedLabels();
    onTick(rec);
  };
  for (;;) {
    if (!script.PressesLeft() && !options.presses.empty() && vc.Over()) return true;
    if (const auto due = vc.NextTickAt();
        due && vc.Idle() && script.PressesLeft() && *due <= script.NextPress())
      vc.SkipIdleTicksThrough(script.NextPress());  // a long wait after the end costs nothing
    const auto next = script.After(vc.NextTickAt());
    if (next.cue == Cue::kTick) {
      const bool playing = !vc.Idle();
      std::uint16_t step = s.Step;
      const ShowCursor::Tick ran = vc.RunTick();
      if (ran == ShowCursor::Tick::kNextItem) {
        // The item begins as `--effect N` does: with the tick that lit its
        // label, or for effect 1 with the press's picture.
        const ShowItem& item = vc.cursor()->Current();
        step = item.run.startStep;
        if (item.effect == 1) {
          if (options.onPicture) options.onPicture(vc.Now(), s.Drawn);
          continue;
        }
      }
      if (playing && ran != ShowCursor::Tick::kEnded) record(step);
    } else if (next.cue == Cue::kPress) {
      vc.AdvanceTo(next.at);
      script.Pressed();
      vc.Press();
      if (options.onPicture) options.onPicture(vc.Now(), s.Drawn);
      // A show file that starts with an effect other than 1 starts as
      // `--effect N` does: with the tick that lit its label.
      if (const ShowCursor* cursor = vc.cursor(); cursor && cursor->Current().effect != 1)
        record(cursor->Current().run.startStep);
    } else {
      return false;  // the show did not end in time, or nothing is left to happen
    }
  }
}

}  // namespace runline
