// Where a live output goes; a person writes it as a URL,
//
//   PROTOCOL://HOST[:PORT][?OPTIONS]
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets. The
// protocols, their ports and options are the entries of live/protocols.h;
// ParseLiveUrl (cli/live_options.h) reads a URL with them, and --help lists
// their forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runline::live {

struct ProtocolEntry;  // live/protocols.h

inline constexpr int kMaxUniverse = 63999;  // E1.31's last universe

struct LiveTarget {
  const ProtocolEntry* protocol = nullptr;
  std::string host;  // without brackets; empty for multicast
  std::uint16_t port = 0;
  std::string device;  // a device's path, for a protocol that names one
  int baud = 0;        // serial: the line's speed
  // What the protocol's options set.
  bool multicast = false;
  int firstUniverse = 1;                 // E1.31: the sign starts in this universe; Art-Net: port-address
  std::optional<std::string> interface;  // multicast: the local address to send from
  std::uint8_t ddpId = 1;                // DDP: the destination id
  bool sync = false;                     // Art-Net: an ArtSync after each picture

  // "ddp://10.0.0.5:4048", as messages name it.
  std::string Describe() const;
};

// The pieces a URL is read with, shared by ParseLiveUrl and the protocols'
// options.

// A user's value as quoted in a message: control characters shown as '?',
// so that a message stays one line.
std::string Quoted(std::string_view text);
// Equal but for the case of ASCII letters, as schemes and keywords are read.
bool SameLetters(std::string_view a, std::string_view b);
// A character of a host name or an IPv4 address.
bool IsNameChar(char c);
// 1..max from decimal digits, or nothing.
std::optional<int> NumberUpTo(std::string_view text, int max);

// One option of the query, `key=value` (`key` alone: an empty value).
struct UrlOption {
  std::string_view item;  // as written
  std::string_view key;
  std::string_view value;
};
// The query's options as the '&'s part them, in order.
std::vector<UrlOption> UrlOptions(std::string_view query);

}  // namespace runline::live
