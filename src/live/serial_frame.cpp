#include "live/serial_frame.h"

namespace runline::live {

std::uint16_t SerialCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

SerialFrameBytes SerialFrame(const Frame& frame) {
  SerialFrameBytes out{};
  out[0] = kSerialMarker[0];
  out[1] = kSerialMarker[1];
  out[2] = static_cast<std::uint8_t>(kVisibleColumns);
  for (std::size_t i = 0; i < kVisibleColumns; ++i) out[3 + i] = frame[i] & 0x7F;
  const std::uint16_t crc = SerialCrc(std::span(out).subspan(2, 1 + kVisibleColumns));
  out[kSerialFrameSize - 2] = static_cast<std::uint8_t>(crc & 0xFF);
  out[kSerialFrameSize - 1] = static_cast<std::uint8_t>(crc >> 8);
  return out;
}

}  // namespace runline::live
