// What e131://HOST?universe=N and e131://multicast?universe=N&interface=ADDR
// set (live/e131.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "live/url.h"

namespace runline::live {

struct E131Options final : ProtocolOptions {
  bool multicast = false;                // the host "multicast": the universes' groups
  int firstUniverse = 1;                 // the sign starts in this universe
  std::optional<std::string> interface;  // multicast: the local address to send from
  void Read(std::string_view key, std::string_view value) override;
};

}  // namespace runline::live
