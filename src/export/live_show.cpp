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

namespace {

// The walker in real time: the player's ticks and presses at their moments,
// the standing picture repeated meanwhile, the end kFinalHold after the last
// tick once the show is over.
class LiveWalk {
 public:
  LiveWalk(Player& player, LiveOutput& output, const std::atomic<bool>& stop)
      : player_(player), output_(output), stop_(stop) {
    player.observer = [this](Clock::time_point due, Clock::time_point) { lastDue_ = due; };
  }

  void ShowPicture() {
    if (player_.PictureCount() == sent_) return;
    sent_ = player_.PictureCount();
    output_.Send(player_.Picture());
  }

  // An output that is gone (a port unplugged, the network down) ends the
  // show at once: nothing more can show.
  bool Done(const ShowScript<Clock::time_point>&) const { return stop_ || output_.Gone(); }

  std::optional<Clock::time_point> NextTick(ShowScript<Clock::time_point>& script) const {
    const bool over = player_.Over();
    if (!script.End() && !script.PressesLeft() && over) script.EndAt(lastDue_ + kFinalHold);
    // The show's idle ticks after its end change nothing and are left out;
    // a tick whose deadline is at the end is the next effect's.
    std::optional<Clock::time_point> tick = over ? std::nullopt : player_.NextWake();
    if (tick && script.End() && player_.NextDeadline() >= *script.End()) tick.reset();
    return tick;
  }

  // Meanwhile the picture that stands may be due again.
  bool Reach(const ShowScript<Clock::time_point>::Next& next) {
    if (const auto repeat = output_.RepeatDue(); repeat && *repeat < next.at) {
      SleepUntil(*repeat);
      if (Clock::now() >= *repeat) output_.Repeat();
      return false;
    }
    SleepUntil(next.at);
    return Clock::now() >= next.at;  // else woken by a signal
  }

  void Tick(Clock::time_point) {
    if (player_.Fire(Clock::now())) ShowPicture();
  }
  void Press(Clock::time_point at) {
    player_.Press(at);  // at its own moment: a late wake-up does not shift the show
    ShowPicture();
  }

 private:
  Player& player_;
  LiveOutput& output_;
  const std::atomic<bool>& stop_;
  Clock::time_point lastDue_{};
  std::uint64_t sent_ = 0;
};

}  // namespace

void PlayLive(const LiveShowOptions& o, LiveOutput& output, const std::atomic<bool>& stop) {
  Player player;
  LiveWalk walk(player, output, stop);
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
    walk.ShowPicture();
    if (WalkShow(script, walk) || stop || output.Gone() || !o.loop || !script.End()) return;
    start = *script.End();
  }
}

}  // namespace runline::live
