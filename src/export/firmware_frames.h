// --format c and the source of --format packed: the show's distinct frames
// for firmware with their durations, and the C header that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/timeline.h"

namespace runline {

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
