// Where a live output goes; a person writes it as a URL (cli/live_options.h):
//
//   ddp://HOST[:PORT]                          DDP, port 4048 unless given
//   e131://HOST[:PORT][?universe=N]            E1.31 (sACN) to one controller, port 5568
//   e131://multicast[:PORT][?universe=N&interface=ADDR]
//                                              E1.31 to the universes' multicast groups,
//                                              through the interface with address ADDR
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runline::live {

enum class Protocol : std::uint8_t { kDdp, kE131 };

inline constexpr std::uint16_t kDdpPort = 4048;
inline constexpr std::uint16_t kE131Port = 5568;
inline constexpr int kMaxUniverse = 63999;

struct LiveTarget {
  Protocol protocol = Protocol::kDdp;
  std::string host;  // without brackets; empty for multicast
  std::uint16_t port = kDdpPort;
  bool multicast = false;
  int firstUniverse = 1;                 // E1.31: the sign starts in this universe
  std::optional<std::string> interface;  // multicast: the local address to send from

  // "ddp://10.0.0.5:4048", as messages name it.
  std::string Describe() const;
};

// ParseLiveUrl (cli/live_options.h) reads one from the command line.

}  // namespace runline::live
