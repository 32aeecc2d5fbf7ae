// The page's pictures for a board on its serial port (Web Serial): the
// frames of docs/serial-protocol.md, each picture at once and the one that
// stands again as every live output repeats it (live/repeats.h), at the
// line's pace (live::SerialLine): the board gets what runline-export --live
// serial:// would send it.
#pragma once

#include <cstdint>
#include <optional>

#include "live/repeats.h"
#include "live/serial_frame.h"
#include "matrix/columns.h"

namespace runline {

class SerialStream {
 public:
  explicit SerialStream(int baud = live::kSerialBaud) : line_(baud) {}
  // The frame to write at `nowMs` with `picture` on the sign (`count` tells
  // a new picture from the one before, as Player::PictureCount does), or
  // none.
  std::optional<live::SerialFrameBytes> Take(const Frame& picture, std::uint64_t count, double nowMs);
  // When to call Take again although the picture has not changed: a frame
  // waits for the line, or the picture that stands is due again. None
  // before the first.
  std::optional<double> NextDueMs() const;

 private:
  live::SerialLine line_;
  std::optional<std::uint64_t> count_;  // of the picture sent last
  live::RepeatSchedule<double> repeats_;
};

}  // namespace runline
