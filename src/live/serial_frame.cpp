#include "live/serial_frame.h"

#include <algorithm>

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

SerialLine::SerialLine(int baud) : frameMs_(static_cast<double>(kSerialFrameSize) * 10 * 1000 / baud) {}

std::optional<SerialFrameBytes> SerialLine::Offer(const SerialFrameBytes& frame, double nowMs) {
  if (freeAtMs_ && nowMs < *freeAtMs_) {
    waiting_ = frame;
    return std::nullopt;
  }
  waiting_.reset();
  freeAtMs_ = nowMs + frameMs_;
  return frame;
}

std::optional<double> SerialLine::WaitingDueMs() const {
  if (!waiting_) return std::nullopt;
  return freeAtMs_;
}

std::optional<SerialFrameBytes> SerialLine::TakeWaiting(double nowMs, bool flush) {
  if (!waiting_ || (!flush && nowMs < *freeAtMs_)) return std::nullopt;
  const SerialFrameBytes frame = *waiting_;
  waiting_.reset();
  freeAtMs_ = std::max(nowMs, *freeAtMs_) + frameMs_;
  return frame;
}

}  // namespace runline::live
