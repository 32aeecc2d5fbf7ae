/*
 * Turns a live output's URL into a LiveTarget. ParseLiveUrl finds the scheme's entry in the
 * protocol registry and sets the entry's default port. It then splits off the query at '?' and
 * reads either a device path or a host with an optional port, then hands the query to ReadQuery.
 * Each helper reports through one `fail` callback, which puts the quoted URL before the reason, so
 * every refusal is a LiveError of one line.
 */
#include "cli/live_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <optional>

#include "base/numbers.h"
#include "cli/command_line.h"
#include "live/protocols.h"

namespace runline::live {

namespace {

bool Ipv6Char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

}  // namespace

namespace {

using Fail = std::function<LiveError(const std::string&)>;

// The entry of live/protocols.h that the URL's scheme names.
const ProtocolEntry& ProtocolOf(std::string_view url, const Fail& fail) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) {
    std::vector<std::string> forms;
    for (const ProtocolEntry* p : Protocols()) forms.emplace_back(p->form);
    throw fail("not a URL of the form " + OneOf(forms));
  }
  const ProtocolEntry* protocol = ProtocolNamed(url.substr(0, sep));
  if (!protocol) {
    std::vector<std::string> schemes;
    for (const ProtocolEntry* p : Protocols()) schemes.push_back(std::string(p->scheme) + "://");
    throw fail("unknown scheme " + Quoted(url.substr(0, sep)) + " (" + OneOf(schemes) + ")");
  }
  return *protocol;
}

// A protocol that names a device: the path, whole.
void ReadDevice(std::string_view rest, const ProtocolEntry& protocol, LiveTarget& t, const Fail& fail) {
  // A device URL carries an absolute path and no host; the whole rest is taken as the path.
  if (!rest.starts_with('/'))
    throw fail("the device's path must start with '/', as in " + Quoted(protocol.form));
  // A NUL inside the path would end it early once it is passed on as a C string, so it is refused
  // here.
  if (rest.find('\0') != std::string_view::npos) throw fail("the device's path holds a NUL character");
  t.device = rest;
  // A device has no network port, so the protocol's default port set earlier is cleared to 0.
  t.port = 0;
}

// The host: a name or IPv4 address, or an IPv6 address in brackets; then
// perhaps a colon and the port, which is returned.
std::optional<std::string_view> ReadHost(std::string_view rest, LiveTarget& t, const Fail& fail) {
  // Only one trailing slash is dropped, so "host/" and "host" name the same place.
  if (rest.ends_with('/')) rest.remove_suffix(1);  // "ddp://host/" is the same place
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) throw fail("the IPv6 address has no closing ']'");
    // The host is what lies between the brackets, without them. An empty pair "[]" or any other
    // character is refused.
    t.host = rest.substr(1, close - 1);
    if (t.host.empty() || !std::all_of(t.host.begin(), t.host.end(), Ipv6Char)) {
      throw fail(Quoted(t.host) + " is not an IPv6 address");
    }
    // After ']' only nothing or ":PORT" may follow. The text after the colon is returned as the
    // port's text and may be empty.
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':'))
      throw fail("unexpected " + Quoted(rest) + " after the address");
    if (rest.empty()) return std::nullopt;
    return rest.substr(1);
  }
  // Without brackets the first colon ends the host, so an unbracketed IPv6 address such as "::1"
  // leaves the host empty and is refused as missing.
  const std::size_t colon = rest.find(':');
  t.host = rest.substr(0, colon);
  if (t.host.empty()) throw fail("the host is missing");
  if (!std::all_of(t.host.begin(), t.host.end(), IsNameChar)) {
    throw fail(Quoted(t.host) + " is not a host name or an address");
  }
  if (colon == std::string_view::npos) return std::nullopt;
  return rest.substr(colon + 1);
}

}  // namespace

LiveTarget ParseLiveUrl(std::string_view url) {
  const std::string quoted = Quoted(url);
  const Fail fail = [&](const std::string& why) { return LiveError(quoted + ": " + why); };

  LiveTarget t;
  const ProtocolEntry& protocol = ProtocolOf(url, fail);
  t.protocol = &protocol;
  // The protocol's default port stands unless the URL gives one, or the protocol names a device.
  t.port = protocol.defaultPort;

  // ProtocolOf has already found "://", so this skips past it to the part after the scheme.
  std::string_view rest = url.substr(url.find("://") + 3);
  std::string_view query;
  // The query is split at the first '?'. A '?' with nothing after it is refused; with no '?' the
  // query stays empty.
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
    if (query.empty()) throw fail("nothing after '?'");
  }
  if (protocol.device) {
    ReadDevice(rest, protocol, t, fail);
  } else if (const auto portText = ReadHost(rest, t, fail)) {
    // Only a whole number from 1 to 65535 is taken, so the narrowing to 16 bits cannot wrap.
    const std::optional<std::int64_t> port = WholeNumberIn(*portText, 1, 65535);
    if (!port) throw fail(Quoted(*portText) + " is not a port from 1 to 65535");
    t.port = static_cast<std::uint16_t>(*port);
  }

  // What follows is the protocol's to read.
  try {
    // The query, empty or not, always goes to ReadQuery. Its LiveError is given the URL's prefix
    // so it reads like the others.
    ReadQuery(query, t);
  } catch (const LiveError& e) {
    throw fail(e.what());
  }
  return t;
}

}  // namespace runline::live
