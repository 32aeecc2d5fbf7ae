// A picture as the board's serial receiver takes it (docs/serial-protocol.md):
// the start marker, the length, the 96 columns and a CRC-16/MCRF4XX over the
// length and the columns, low byte first. No sockets here: the page's Web
// Serial output makes its frames with this too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "matrix/columns.h"

namespace runline::live {

inline constexpr std::array<std::uint8_t, 2> kSerialMarker{0xA5, 0x5A};
inline constexpr std::size_t kSerialFrameSize = 2 + 1 + kVisibleColumns + 2;
inline constexpr int kSerialBaud = 115200;

using SerialFrameBytes = std::array<std::uint8_t, kSerialFrameSize>;

// The checksum's register after `bytes`, from `crc` (0xFFFF to begin).
std::uint16_t SerialCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0xFFFF);

// The frame of a picture; the sign's 7 rows only (bit 7 is always 0).
SerialFrameBytes SerialFrame(const Frame& frame);

// The line's pace as a sender keeps it, in milliseconds of any clock: a
// frame takes 1010 bit times (8N1). The show has pictures closer than
// that, so a frame offered while the line is busy waits, a newer one
// replaces it, and it goes as soon as the line is free: the board gets the
// newest picture, never a queue of old ones.
class SerialLine {
 public:
  explicit SerialLine(int baud);
  double FrameMs() const { return frameMs_; }
  // The frame to write at `nowMs` when the line is free then; else it
  // waits, in place of any frame that was waiting.
  std::optional<SerialFrameBytes> Offer(const SerialFrameBytes& frame, double nowMs);
  // When the waiting frame may go; none when nothing waits.
  std::optional<double> WaitingDueMs() const;
  // The waiting frame, to write now: when it is due, or at once with
  // `flush` (the show ends on it).
  std::optional<SerialFrameBytes> TakeWaiting(double nowMs, bool flush = false);

 private:
  double frameMs_;
  std::optional<double> freeAtMs_;  // when the frame written last is through
  std::optional<SerialFrameBytes> waiting_;
};

}  // namespace runline::live
