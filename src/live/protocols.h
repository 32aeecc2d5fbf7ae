// The protocols a live output speaks: one entry each, written with its link
// and its options in a source of its own (live/ddp.cpp, live/e131.cpp), and
// the table of them (live/protocols.cpp). ParseLiveUrl reads a URL's scheme,
// host and port, ReadQuery its query through the entry, LiveOutput makes its
// link with it, and --help lists the entries' URLs in the table's order.
//
// Adding a protocol: a source live/NAME.cpp defining its ProtocolEntry, its
// options (a ProtocolOptions of its own, live/url.h) and its PictureLink
// (over a Transport, live/transport.h), and its line in the table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "live/link.h"
#include "live/url.h"

namespace runline::live {

struct ProtocolEntry {
  std::string_view scheme;    // as its URLs begin, in small letters: "ddp"
  std::uint16_t defaultPort;  // when the URL names none
  // The URL names a device by its path (serial:///dev/ttyACM0), not a
  // host; such a protocol sends the sign's columns and takes no layout
  // options, as the board is laid out when it is built.
  bool device = false;
  std::string_view form;  // the URL's shape, for the message of one that is none
  std::string_view help;  // its lines in the list of URLs of --help
  // The keys its query takes, each at most once (none: it takes no query),
  // and how the message of an unknown key names them: "id=N".
  std::span<const std::string_view> queryKeys;
  std::string_view queryHint;
  // Its options at their defaults for `target`, whose host and port are set
  // (a protocol may name its host as messages say it); nullptr: none.
  std::unique_ptr<ProtocolOptions> (*newOptions)(LiveTarget& target) = nullptr;
  // Its link for these settings, resolved and checked: LiveError otherwise,
  // before anything is sent. `warning` gets a line worth showing, or stays
  // empty.
  std::unique_ptr<PictureLink> (*makeLink)(const LiveSettings& settings, std::string& warning);
};

// A protocol's newOptions when its defaults hold for any target.
template <class T>
std::unique_ptr<ProtocolOptions> NewOptions(LiveTarget&) {
  return std::make_unique<T>();
}

// Every protocol, in the order --help lists them.
std::span<const ProtocolEntry* const> Protocols();
// The protocol of a scheme, in any case; nullptr when there is none.
const ProtocolEntry* ProtocolNamed(std::string_view scheme);

// Reads the URL's query (after '?'; empty when there is none) into the
// options of `target`'s protocol and keeps them in `target`: a key the
// entry does not list, or one given twice, is refused here for every
// protocol. LiveError with the reason, which the caller puts after the URL.
void ReadQuery(std::string_view query, LiveTarget& target);

}  // namespace runline::live
