// What artnet://HOST?universe=N&sync=1 sets (live/artnet.cpp).
#pragma once

#include <string_view>

#include "live/url.h"

namespace runline::live {

struct ArtNetOptions final : ProtocolOptions {
  int firstPortAddress = 0;  // the sign starts at this port-address
  bool sync = false;         // an ArtSync after each picture
  void Read(std::string_view key, std::string_view value) override;
};

}  // namespace runline::live
