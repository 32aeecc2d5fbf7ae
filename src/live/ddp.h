// What ddp://HOST?id=N sets (live/ddp.cpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "live/url.h"

namespace runline::live {

struct DdpOptions final : ProtocolOptions {
  std::uint8_t id = 1;  // the destination id
  void Read(std::string_view key, std::string_view value) override;
};

}  // namespace runline::live
