// The show as every output of runline-export takes it: the show with the
// command line's presses and words, cut once to the span of --effect. An
// output plays it as often as it needs, and nothing of it is kept. What the
// effects raise on the way (the show goes on) is kept from the first play,
// so that every format reports it alike.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/virtual_clock.h"
#include "encode/firmware_frames.h"
#include "encode/timeline.h"

namespace runline {

// Effects first..last of the show.
struct EffectRange {
  int first = 1;
  int last = 1;
  friend bool operator==(const EffectRange&, const EffectRange&) = default;
};

// Which show to play: its presses, its words (null: the built-in ones; they
// must outlive the stream) or a show file, and, when given, the only
// effects whose span is written.
struct ShowRequest {
  std::vector<std::int64_t> presses{0};
  const ShowPhrases* phrases = nullptr;
  std::shared_ptr<const ShowFile> show;
  std::optional<EffectRange> effects;
};

// An output asked for more of the show than it can hold: frames or a GIF
// longer than a day.
class ShowTooLong : public std::length_error {
 public:
  using std::length_error::length_error;
};

// The longest stretch a GIF or a C header may cover: both spend work (and
// the header 16-bit durations) on every part of it.
inline constexpr std::int64_t kMaxPictureSpanMs = 24 * 60 * 60 * 1000;  // a day

class ShowStream {
 public:
  explicit ShowStream(const ShowRequest& request);

  // The part the outputs write: from `from` (0, or the moment --effect's
  // first label lights up) until `until`, the next effect's moment (none:
  // to the show's end, where its last picture stays).
  const ShowPart& Part() const { return part_; }
  // True with --effect: its span alone, pressed once at 0.
  bool IsSpan() const { return span_; }
  const std::vector<std::int64_t>& Presses() const { return presses_; }
  // The words on the sign; null: the built-in ones.
  const ShowPhrases* Phrases() const { return phrases_; }
  // The show file played instead of the built-in show; null: none.
  const std::shared_ptr<const ShowFile>& File() const { return file_; }

  // Every tick of the part that ran a state body, with the show's own times
  // (a tick at `until` is the next effect's). False: the show did not end.
  bool Ticks(const std::function<void(const TickRecord&)>& onTick) const;
  // Every picture the show draws (at a press and at every tick) in time
  // order, with the show's own times; returns the time of its last tick.
  // Throws std::runtime_error when the show does not end.
  std::int64_t Pictures(const PictureSink& picture) const;
  // The part's frames for firmware, played afresh on each pass.
  FrameSource Frames() const;

  // What the effects raised while the show played, in order.
  const std::vector<std::string>& Raised() const { return raised_; }

 private:
  void Heard(const std::vector<std::string>& raised) const;

  std::vector<std::int64_t> presses_;
  const ShowPhrases* phrases_ = nullptr;
  std::shared_ptr<const ShowFile> file_;
  ShowPart part_;
  bool span_ = false;
  mutable std::vector<std::string> raised_;
  mutable bool played_ = false;
};

}  // namespace runline
