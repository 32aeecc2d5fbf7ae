// The picture formats of runline-export: PNG, animated GIF and a C header
// for firmware. The long ones stream into a sink as they are encoded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/timeline.h"

namespace runline {

// Image1 as DrawMatrix paints it, every pixel enlarged to scale x scale.
std::string EncodePng(const Frame& frame, int scale);

struct GifRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool holdLast = false;  // end with the picture at `to` shown for 2 s
};

// The sign at every 20 ms from `from` to `to`; equal neighbours merge into
// one frame. `progress(done, total)` is called now and then.
void WriteGif(const ShowTimeline& timeline, const GifRange& range, int scale, ByteSink& out,
              const std::function<void(std::size_t, std::size_t)>& progress = {});
std::string EncodeGif(const ShowTimeline& timeline, const GifRange& range, int scale);

// The pictures for firmware: each change of picture with how long it stands
// (0 for the last, which stays, unless a part of the show ends with it); a
// stand longer than 65535 ms is split.
struct TimedFrame {
  const Frame* frame;  // points into the timeline
  std::uint16_t ms;
};
struct FirmwareShow {
  std::vector<TimedFrame> frames;
  std::int64_t totalMs = 0;  // the sum of the durations
};
FirmwareShow FirmwareFrames(const ShowTimeline& timeline);

// The distinct frames and their durations as C arrays.
void WriteCHeader(const ShowTimeline& timeline, ByteSink& out);
std::string EncodeCHeader(const ShowTimeline& timeline);

}  // namespace runline
