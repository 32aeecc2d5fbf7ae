#include "web/serial_stream.h"

#include "live/repeats.h"

namespace runline {

std::optional<live::SerialFrameBytes> SerialStream::Take(const Frame& picture, std::uint64_t count,
                                                         double nowMs) {
  // Every picture drawn goes out at once, as the live hosts hand each one to
  // their output; the one that stands goes again when due.
  if (count_ && count == *count_) {
    if (nowMs < *NextDueMs()) return std::nullopt;
    ++repeats_;
  } else {
    count_ = count;
    sent_ = picture;
    repeats_ = 0;
  }
  sentAtMs_ = nowMs;
  return live::SerialFrame(sent_);
}

std::optional<double> SerialStream::NextDueMs() const {
  if (!count_) return std::nullopt;
  return sentAtMs_ + static_cast<double>(live::RepeatDelay(repeats_).count());
}

}  // namespace runline
