// The page's pictures for a board on its serial port (Web Serial): the
// frames of docs/serial-protocol.md, a new picture at once and one that
// stands again as every live output repeats it (live/repeats.h), so that
// the board sees what runline-export --live serial:// would send it.
#pragma once

#include <cstdint>
#include <optional>

#include "live/serial_frame.h"
#include "matrix/columns.h"

namespace runline {

class SerialStream {
 public:
  // The frame due at `nowMs` with `picture` on the sign (`count` tells a new
  // picture from the one before, as Player::PictureCount does), or none.
  std::optional<live::SerialFrameBytes> Take(const Frame& picture, std::uint64_t count, double nowMs);
  // When the picture that stands is due again; none before the first.
  std::optional<double> NextDueMs() const;

 private:
  std::optional<std::uint64_t> count_;  // of the picture sent last
  Frame sent_{};
  double sentAtMs_ = 0;
  int repeats_ = 0;
};

}  // namespace runline
