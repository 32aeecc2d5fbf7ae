#include "encode/saves.h"

#include "encode/packed.h"

namespace runline {

GifRange WholeGifRange(const ShowStream& show) {
  const std::int64_t lastTick = show.Pictures([](std::int64_t, const Frame&) {});
  GifRange range{0, lastTick, true};
  if (show.IsSpan()) {
    // The pictures from the span's first moment until the next effect's
    // first picture, which is left out.
    const ShowPart& part = show.Part();
    range.from = part.from;
    range.to = part.until ? *part.until - 1 : lastTick;
    range.holdLast = !part.until;
  }
  return range;
}

// Played once more for its pictures, each written out as it comes, so that
// memory stays flat however many shows the GIF holds.
void WriteShowGif(const ShowStream& show, const GifRange& range, int scale, ByteSink& out,
                  const GifWriter::Progress& progress) {
  // The GIF is built from a picture every 20 ms: a longer span would take hours.
  if (range.to - range.from > kMaxPictureSpanMs) {
    throw ShowTooLong(std::to_string(range.from) + " to " + std::to_string(range.to) +
                      " ms is longer than a day; choose a part with --from and --to");
  }
  GifWriter gif(range, scale, out, progress);
  show.Pictures([&](std::int64_t t, const Frame& frame) { gif.Picture(t, frame); });
  gif.Finish();
}

// Only the picture on show is kept.
Frame ShowPictureAt(const ShowStream& show, std::int64_t at) {
  Frame picture{};
  show.Pictures([&](std::int64_t t, const Frame& frame) {
    if (t <= at) picture = frame;
  });
  return picture;
}

FrameSource FirmwareSource(const ShowStream& show) {
  FrameSource frames = show.Frames();
  // The whole show's frames last until its last change.
  if (!show.IsSpan()) {
    if (const std::int64_t last = CountFrames(frames).totalMs; last > kMaxPictureSpanMs) {
      throw ShowTooLong("the show's pictures change until " + std::to_string(last) +
                        " ms, more than a day; leave out the late presses");
    }
  }
  return frames;
}

std::string BoardHeader(const ShowStream& show) { return PackedCHeader(EncodePacked(FirmwareSource(show))); }

}  // namespace runline
