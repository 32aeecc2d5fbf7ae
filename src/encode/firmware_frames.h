// --format c and the source of --format packed: the show's distinct frames
// for firmware with their durations, and the C header that holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "encode/byte_sink.h"
#include "encode/timeline.h"

namespace runline {

// The pictures for firmware: each change of picture with how long it stands
// (0 for the last, which stays, unless a part of the show ends with it); a
// stand longer than 65535 ms is split.
using FrameVisitor = std::function<void(const Frame& frame, std::uint16_t ms)>;

// The frames of a show, handed over in order each time `play` is called:
// a writer goes over them as often as it needs instead of keeping them.
struct FrameSource {
  std::function<void(const FrameVisitor&)> play;
  bool ends = false;  // a part of the show that ends: its last frame lasts until then, not for good
};

// The frames of a recorded show, which must outlive the source.
FrameSource FramesOf(const ShowTimeline& timeline);
// The frames of the show with these presses and words (null: the built-in
// ones, else they must outlive the source), or of a part of it, played
// afresh on each pass; a pass throws std::runtime_error when the show does
// not end.
FrameSource FramesOfShow(std::vector<std::int64_t> presses, std::optional<ShowPart> part,
                         const ShowPhrases* phrases = nullptr);
// The same from any play of a show that hands over its pictures in time
// order (as PlayPictures does), called once for each pass.
using PicturePlay = std::function<void(const PictureSink&)>;
FrameSource FramesOfPictures(PicturePlay play, std::optional<ShowPart> part);

struct FrameCount {
  std::size_t frames = 0;
  std::int64_t totalMs = 0;  // the sum of the durations
};
FrameCount CountFrames(const FrameSource& source);

// All the frames of a recorded show at once.
struct TimedFrame {
  Frame frame;
  std::uint16_t ms;
};
struct FirmwareShow {
  std::vector<TimedFrame> frames;
  std::int64_t totalMs = 0;  // the sum of the durations
};
FirmwareShow FirmwareFrames(const ShowTimeline& timeline);

// The distinct frames and their durations as C arrays, written in three
// passes over the frames.
void WriteCHeader(const FrameSource& frames, ByteSink& out);
std::string EncodeCHeader(const ShowTimeline& timeline);

}  // namespace runline
