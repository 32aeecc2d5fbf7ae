// --format gif: the show as an animation that loops forever, streamed into
// a sink as it is encoded, and written small: each frame only where it
// differs, partly transparent or put back after it is shown where that is
// shorter (see gif.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "encode/byte_sink.h"
#include "encode/timeline.h"

namespace runline {

struct GifRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool holdLast = false;  // end with the picture at `to` shown for 2 s
};

// The sign at every 20 ms from `from` to `to`, equal neighbours merged into
// one frame, written as the show's pictures come: only the picture on show,
// the one before, the frame being merged and the last one written out are
// kept, whatever the length of the GIF.
class GifWriter {
 public:
  // Called with (steps written, steps in the range) now and then.
  using Progress = std::function<void(std::size_t, std::size_t)>;
  GifWriter(const GifRange& range, int scale, ByteSink& out, Progress progress = {});
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // The sign shows `frame` from `t` on. Pictures come in time order; of
  // two at one moment the later one is seen.
  void Picture(std::int64_t t, const Frame& frame);
  // The steps up to `to`, the last picture held for 2 s if asked, the end.
  void Finish();

 private:
  struct Encoder;
  void StepsBefore(std::int64_t t);
  void Add(const Frame& frame, int cs);

  GifRange range_;
  Progress progress_;
  std::size_t steps_ = 0, done_ = 0;
  std::int64_t next_ = 0;  // the next step to write
  Frame current_{};        // the picture at the latest moment seen
  Frame pending_{};        // the frame being merged, not yet written
  int pendingCs_ = 0;
  bool held_ = false;
  std::unique_ptr<Encoder> encoder_;
};

// The whole GIF of a recorded show.
void WriteGif(const ShowTimeline& timeline, const GifRange& range, int scale, ByteSink& out,
              const GifWriter::Progress& progress = {});
std::string EncodeGif(const ShowTimeline& timeline, const GifRange& range, int scale);

}  // namespace runline
