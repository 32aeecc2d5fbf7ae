// The show in real time on an LED controller, for runline-export --live: a
// host over the player (app/player.h) whose clock is the machine's steady
// clock and whose screen is a LiveOutput, sent to from the same thread, so
// that a picture goes out as soon as it is drawn. The ticks, their catch-up
// and the presses are the player's, as in the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/phrases.h"
#include "app/show_file.h"
#include "encode/timeline.h"
#include "live/output.h"
#include "runline_player.h"

namespace runline::live {

struct LiveShowOptions {
  std::vector<std::int64_t> presses{0};  // ms from the start, ascending, the first 0
  // A part of the show alone, pressed once at 0 (export/show_stream.h cuts
  // it from --effect): from its first moment until its end, or to the end of
  // the show.
  std::optional<ShowPart> part;
  // Start again once the show is over, until stopped.
  bool loop = false;
  // The words on the sign; null: the built-in phrases.
  const ShowPhrases* phrases = nullptr;
  // A show file played instead of the built-in show.
  std::shared_ptr<const ShowFile> show;
};

// How long the last picture of the show stands before the run ends or
// starts again, as on the board.
inline constexpr std::chrono::milliseconds kFinalHold{RUNLINE_FINAL_HOLD_MS};

// Plays until the show is over (its last picture has stood kFinalHold, or
// the effects' span has passed), `stop` turns true or the output is gone (a
// serial port unplugged, the network down); with `loop`, again and again until either. A
// signal that sets `stop` cuts a wait short.
void PlayLive(const LiveShowOptions& options, LiveOutput& output, const std::atomic<bool>& stop);

}  // namespace runline::live
