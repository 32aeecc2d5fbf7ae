// What a host saves of its show: the GIF, a picture, the board's header.
// runline-export writes its formats through these, so the window and the
// page save the very bytes it writes for the same show.
#pragma once

#include <cstdint>
#include <string>

#include "encode/byte_sink.h"
#include "encode/firmware_frames.h"
#include "encode/gif.h"
#include "encode/show_stream.h"
#include "matrix/columns.h"

namespace runline {

// The whole show, its last picture held for 2 s; with an effect range, its
// span until the next effect's first picture. Plays the show once for its
// length.
GifRange WholeGifRange(const ShowStream& show);
// The show's GIF over `range`, written as it is encoded. Throws ShowTooLong
// for a range longer than a day.
void WriteShowGif(const ShowStream& show, const GifRange& range, int scale, ByteSink& out,
                  const GifWriter::Progress& progress = {});
// The picture last drawn at or before `at` (the show's own time).
Frame ShowPictureAt(const ShowStream& show, std::int64_t at);
// The frames for firmware: the part of the show, or the whole show, whose
// pictures must stop changing within a day (else ShowTooLong).
FrameSource FirmwareSource(const ShowStream& show);
// The packed show as the C header the boards include (runline_show.h).
std::string BoardHeader(const ShowStream& show);

}  // namespace runline
