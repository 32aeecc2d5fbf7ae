#include "export/live_show.h"

#include <time.h>

#include "app/moments.h"
#include "app/player.h"
#include "app/show_script.h"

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
  if (o.show) player.UseShowFile(o.show, start);
  // The hand-over plays the show on the virtual clock up to the effect's
  // moment: done before the clock starts, so that the first tick is not late.
  std::optional<ShowSnapshot> snapshot;
  if (o.part) snapshot = SnapshotAt(o.part->from, &player.Phrases());
  start = Clock::now();

  for (;;) {
    std::vector<Clock::time_point> pressTimes;
    for (const std::int64_t ms : o.presses) pressTimes.push_back(start + Ms(ms));
    ShowScript<Clock::time_point> script(std::move(pressTimes));
    if (o.part) {
      script.DropPresses();  // the part has no presses
      player.PlayFrom(*snapshot, start);
      if (o.part->until) script.EndAt(start + Ms(*o.part->until - o.part->from));
    } else {
      player.Press(start);
      script.Pressed();
    }
    showPicture();

    while (!stop) {
      const bool over = player.Over();
      if (!script.End() && !script.PressesLeft() && over) script.EndAt(lastDue + kFinalHold);
      // The show's idle ticks after its end change nothing and are left out;
      // a tick whose deadline is at the end is the next effect's. Meanwhile
      // the picture that stands may be due again.
      std::optional<Clock::time_point> tick = over ? std::nullopt : player.NextWake();
      if (tick && script.End() && player.NextDeadline() >= *script.End()) tick.reset();
      const auto next = script.After(tick);
      if (next.cue == Cue::kNothing) return;
      if (const auto repeat = output.RepeatDue(); repeat && *repeat < next.at) {
        SleepUntil(*repeat);
        if (Clock::now() >= *repeat) output.Repeat();
        continue;
      }
      SleepUntil(next.at);
      if (Clock::now() < next.at) continue;  // woken by a signal
      if (next.cue == Cue::kEnd) break;
      if (next.cue == Cue::kTick) {
        if (player.Fire(Clock::now())) showPicture();
      } else {
        player.Press(next.at);  // at its own moment: a late wake-up does not shift the show
        script.Pressed();
        showPicture();
      }
    }
    if (stop || !o.loop) return;
    start = *script.End();
  }
}

}  // namespace runline::live
