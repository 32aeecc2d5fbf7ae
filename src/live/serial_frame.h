// A picture as the board's serial receiver takes it (docs/serial-protocol.md):
// the start marker, the length, the 96 columns and a CRC-16/MCRF4XX over the
// length and the columns, low byte first. No sockets here: the page's Web
// Serial output makes its frames with this too.
#pragma once

#include <array>
#include <cstdint>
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

}  // namespace runline::live
