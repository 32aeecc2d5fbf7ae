#include "export/live_show.h"

#include <time.h>

#include "app/moments.h"
#include "app/player.h"

namespace runline::live {

namespace {

using Clock = Player::Clock;

// Sleeps until `when` on the steady clock; returns early on a signal.
void SleepUntil(Clock::time_point when) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  timespec at{};
  at.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  at.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

std::chrono::milliseconds Ms(std::int64_t ms) { return std::chrono::milliseconds(ms); }

}  // namespace

void PlayLive(const LiveShowOptions& o, LiveOutput& output, const std::atomic<bool>& stop) {
  Player player;
  Clock::time_point lastDue{};
  player.observer = [&](Clock::time_point due, Clock::time_point) { lastDue = due; };
  std::uint64_t sent = 0;
  auto showPicture = [&] {
    if (player.PictureCount() == sent) return;
    sent = player.PictureCount();
    output.Send(player.Picture());
  };
  Clock::time_point start = Clock::now();
  if (o.phrases) player.UsePhrases(*o.phrases, start);
  // The hand-over plays the show on the virtual clock up to the effect's
  // moment: done before the clock starts, so that the first tick is not late.
  std::optional<ShowSnapshot> snapshot;
  if (o.effects) snapshot = SnapshotOfEffect(o.effects->first, &player.Phrases());
  start = Clock::now();

  for (;;) {
    std::size_t nextPress = 0;
    std::optional<Clock::time_point> end;
    if (o.effects) {
      nextPress = o.presses.size();  // the effects' span has no presses
      player.PlayFrom(*snapshot, start);
      if (o.effects->second < kLabelCount) {
        end = start + Ms(SpanOfEffect(o.effects->second, &player.Phrases()).endMs - snapshot->atMs);
      }
    } else {
      player.Press(start);
      nextPress = 1;
    }
    showPicture();

    while (!stop) {
      const bool pressesLeft = nextPress < o.presses.size();
      const bool over = player.show().Step > kLastState;
      if (!end && !pressesLeft && over) end = lastDue + kFinalHold;
      // What comes next: a tick (the show's idle ticks after its end change
      // nothing and are left out), a press or the end. A tick due at the
      // moment of a press runs first; one due at the end is the next
      // effect's and is not run. Meanwhile the picture that stands may be
      // due again.
      std::optional<Clock::time_point> tick = over ? std::nullopt : player.NextWake();
      if (tick && end && player.NextDeadline() >= *end) tick.reset();
      const std::optional<Clock::time_point> press =
          pressesLeft ? std::optional(start + Ms(o.presses[nextPress])) : std::nullopt;
      enum class Next { kTick, kPress, kEnd } next;
      Clock::time_point at;
      if (tick && (!press || *tick <= *press) && (!end || *tick < *end)) {
        next = Next::kTick;
        at = *tick;
      } else if (press && (!end || *press < *end)) {
        next = Next::kPress;
        at = *press;
      } else if (end) {
        next = Next::kEnd;
        at = *end;
      } else {
        return;  // nothing can happen any more
      }
      if (const auto repeat = output.RepeatDue(); repeat && *repeat < at) {
        SleepUntil(*repeat);
        if (Clock::now() >= *repeat) output.Repeat();
        continue;
      }
      SleepUntil(at);
      if (Clock::now() < at) continue;  // woken by a signal
      switch (next) {
        case Next::kTick:
          if (player.Fire(Clock::now())) showPicture();
          break;
        case Next::kPress:
          player.Press(at);  // at its own moment: a late wake-up does not shift the show
          ++nextPress;
          showPicture();
          break;
        case Next::kEnd:
          break;
      }
      if (next == Next::kEnd) break;
    }
    if (stop || !o.loop) return;
    start = *end;
  }
}

}  // namespace runline::live
