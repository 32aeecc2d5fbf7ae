// What serial:///dev/PORT?baud=N sets (live/serial.cpp).
#pragma once

#include <string_view>

#include "live/serial_frame.h"
#include "live/url.h"

namespace runline::live {

struct SerialOptions final : ProtocolOptions {
  int baud = kSerialBaud;  // the line's speed
  void Read(std::string_view key, std::string_view value) override;
};

}  // namespace runline::live
