#include "support/serial_frame.h"

#include <algorithm>

namespace runline::testing {

std::uint16_t SerialChecksum(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

std::vector<std::uint8_t> SerialFrame(const Frame& frame) {
  std::vector<std::uint8_t> bytes(3 + frame.size() + 2);
  bytes[0] = 0xA5;
  bytes[1] = 0x5A;
  bytes[2] = static_cast<std::uint8_t>(frame.size());
  std::copy(frame.begin(), frame.end(), bytes.begin() + 3);
  const std::uint16_t crc = SerialChecksum(&bytes[2], 1 + frame.size());
  bytes[3 + frame.size()] = static_cast<std::uint8_t>(crc & 0xFF);
  bytes[4 + frame.size()] = static_cast<std::uint8_t>(crc >> 8);
  return bytes;
}

}  // namespace runline::testing
