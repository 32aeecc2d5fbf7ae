// Test support: pictures as frames of the serial protocol, written from
// docs/serial-protocol.md alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "matrix/columns.h"

namespace runline::testing {

// CRC-16/MCRF4XX: the reflected CCITT polynomial, from 0xFFFF, no final
// inversion.
std::uint16_t SerialChecksum(const std::uint8_t* bytes, std::size_t count);

// The 101 bytes that carry a picture: the marker, the length, the columns,
// the checksum low byte first.
std::vector<std::uint8_t> SerialFrame(const Frame& frame);

}  // namespace runline::testing
