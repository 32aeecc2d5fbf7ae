// Plays the show without waiting: handlers take no time and ticks fall at
// exact multiples of the intervals. Used by the tests, the exporter and the
// benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/show_file.h"
#include "app/show_program.h"
#include "show/host.h"
#include "show/show.h"

namespace runline {

class VirtualClock final : private ShowTimer {
 public:
  VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  // The show's program, which the clock runs.
  ShowProgram& program() { return program_; }
  const ShowProgram& program() const { return program_; }
  Show& show() { return program_.show(); }
  const Show& show() const { return program_.show(); }
  std::int64_t Now() const { return now_; }
  // When the next tick falls due; none while the timer is off.
  std::optional<std::int64_t> NextTickAt() const;

  // Moves the clock on to `t` (no tick may fall due before it).
  void AdvanceTo(std::int64_t t);
  // Plays this show file instead of the built-in show (null: the built-in one).
  void UseShowFile(std::shared_ptr<const ShowFile> file) { program_.UseShowFile(std::move(file)); }
  // The built-in show with these words.
  void UsePhrases(const ShowPhrases& phrases) { program_.UsePhrases(phrases); }

  // A press of the start button now.
  void Press() { program_.Press(); }
  // The built-in show carried on from a snapshot of it, now.
  void PlayFrom(const ShowSnapshot& snapshot) { program_.PlayFrom(snapshot); }
  // Moves the clock to the next tick and handles it.
  ShowCursor::Tick RunTick();
  // True when a tick would do nothing (before the first press, after the end).
  bool Idle() const { return program_.Idle(); }
  // True once the show has ended.
  bool Over() const { return program_.Over(); }
  // Passes over the idle ticks due up to `t`, as if each had been handled.
  void SkipIdleTicksThrough(std::int64_t t);

  const std::array<LabelLook, kLabelCount + 1>& labels() const { return program_.Labels(); }
  // Bit k set: label k is highlighted.
  std::uint32_t HighlightedLabels() const { return program_.HighlightedLabels(); }
  const std::vector<std::string>& exceptions() const { return exceptions_; }

 private:
  void RestartTimer(std::uint32_t intervalMs) override;
  void ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) override;

  ShowProgram program_{*this};
  std::int64_t now_ = 0;
  std::int64_t nextTick_ = 0;
  std::vector<std::string> exceptions_;
};

// One tick that ran a state body, as the trace shows it.
struct TickRecord {
  std::uint32_t n = 0;           // counts from 1
  std::int64_t t = 0;            // ms since the first press
  std::uint16_t step = 0;        // the state whose body ran
  std::uint32_t interval = 0;    // in force after the tick
  std::uint32_t labels = 0;      // highlighted labels after the tick, bit k = label k
  const Frame* frame = nullptr;  // the picture as last drawn
};

// How long a show may play after its last press before it is taken for one
// that never ends.
inline constexpr std::int64_t kPlayLimitMs = 10 * 60 * 1000;

// The play limit as a message says it: "10 minutes".
inline std::string PlayLimitText() { return std::to_string(kPlayLimitMs / 60'000) + " minutes"; }

// Where a press falls on a tick, the tick is handled first.
struct PlayOptions {
  std::vector<std::int64_t> presses{0};  // ascending ms, the first 0
  std::int64_t limitMs = kPlayLimitMs;   // after the last press
  const ShowPhrases* phrases = nullptr;  // the words; null: the built-in ones
  std::shared_ptr<const ShowFile> show;  // a show file in place of the built-in show
  // Called with a picture drawn outside a tick that ran a body: at each
  // press, and where a show file's item of effect 1 begins.
  std::function<void(std::int64_t t, const Frame& frame)> onPicture;
};

// Plays until the show is over after the last press, calling
// `onTick` for every tick that ran a body. False: the show did not end within
// the limit.
bool PlayShow(const PlayOptions& options, const std::function<void(const TickRecord&)>& onTick,
              VirtualClock* clock = nullptr);

}  // namespace runline
