#include "web/serial_stream.h"

#include <algorithm>

namespace runline {

std::optional<live::SerialFrameBytes> SerialStream::Take(const Frame& picture, std::uint64_t count,
                                                         double nowMs) {
  // Every picture drawn is offered at once, as the live hosts hand each one
  // to their output; the one that stands again when due; and a frame the
  // line held back when the line is free (LiveOutput's order).
  if (!count_ || count != *count_) {
    count_ = count;
    repeats_.Sent(nowMs);
  } else if (const auto waiting = line_.TakeWaiting(nowMs)) {
    return waiting;
  } else if (nowMs >= *repeats_.Due()) {
    repeats_.Repeated(nowMs);
  } else {
    return std::nullopt;
  }
  return line_.Offer(live::SerialFrame(picture), nowMs);
}

std::optional<double> SerialStream::NextDueMs() const {
  const std::optional<double> again = repeats_.Due();
  if (!again) return std::nullopt;
  const std::optional<double> waiting = line_.WaitingDueMs();
  return waiting ? std::min(*again, *waiting) : *again;
}

}  // namespace runline
