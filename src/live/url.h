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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/quoted.h"

namespace runline::live {

struct ProtocolEntry;  // live/protocols.h

// What a protocol's options after '?' set: each protocol derives its own
// (live/ddp.h, live/e131.h ...), which only its link reads.
class ProtocolOptions {
 public:
  virtual ~ProtocolOptions() = default;
  // One `key=value` of the query: a key of the protocol's entry, given for
  // the first time (ReadQuery has checked). LiveError with the reason.
  virtual void Read(std::string_view key, std::string_view value) = 0;
};

// The same for every protocol: what the URL says up to '?', and the
// protocol's options, held for it.
struct LiveTarget {
  const ProtocolEntry* protocol = nullptr;
  std::string host;  // without brackets; "multicast" for E1.31's groups
  std::uint16_t port = 0;
  std::string device;  // a device's path, for a protocol that names one
  // What the query set (ReadQuery, live/protocols.h); none: the defaults.
  std::shared_ptr<const ProtocolOptions> options;

  // "ddp://10.0.0.5:4048", or "'serial:///dev/ttyACM0'" quoted, as messages
  // name it.
  std::string Describe() const;
};

// The options of `target` as the protocol whose are `T` reads them: its
// defaults when the target holds none of that protocol.
template <class T>
const T& OptionsOf(const LiveTarget& target) {
  static const T defaults;
  const T* options = dynamic_cast<const T*>(target.options.get());
  return options ? *options : defaults;
}

// The pieces a URL is read with, shared by ParseLiveUrl and the protocols'
// options.

// A user's value as quoted in a message (base/quoted.h).
using runline::Quoted;
// Equal but for the case of ASCII letters, as schemes and keywords are read.
bool SameLetters(std::string_view a, std::string_view b);
// A character of a host name or an IPv4 address.
bool IsNameChar(char c);

// One option of the query, `key=value` (`key` alone: an empty value).
struct UrlOption {
  std::string_view item;  // as written
  std::string_view key;
  std::string_view value;
};
// The query's options as the '&'s part them, in order.
std::vector<UrlOption> UrlOptions(std::string_view query);

}  // namespace runline::live
