#include "cli/live_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "cli/command_line.h"
#include "live/protocols.h"

namespace runline::live {

namespace {

bool Ipv6Char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

// "a", "a or b", "a, b or c".
std::string OneOf(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

std::optional<int> WholeNumber(std::string_view text) {
  int n = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Rgb ParseColor(std::string_view text) {
  std::string_view hex = text;
  if (hex.starts_with('#')) hex.remove_prefix(1);
  std::uint8_t bytes[3] = {};
  bool ok = hex.size() == 6;
  for (std::size_t i = 0; ok && i < 3; ++i) {
    const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    ok = hi >= 0 && lo >= 0;
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  if (!ok) throw LiveError("--color: " + Quoted(text) + " is not a colour RRGGBB in hex digits, e.g. FF0000");
  return {bytes[0], bytes[1], bytes[2]};
}

struct CornerName {
  std::string_view name;
  Corner corner;
};
constexpr CornerName kCorners[] = {{"top-left", Corner::kTopLeft},
                                   {"top-right", Corner::kTopRight},
                                   {"bottom-left", Corner::kBottomLeft},
                                   {"bottom-right", Corner::kBottomRight}};

}  // namespace

LiveTarget ParseLiveUrl(std::string_view url) {
  const std::string quoted = Quoted(url);
  auto fail = [&](const std::string& why) -> LiveError { return LiveError(quoted + ": " + why); };

  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) {
    std::vector<std::string> forms;
    for (const ProtocolEntry* p : Protocols()) forms.emplace_back(p->form);
    throw fail("not a URL of the form " + OneOf(forms));
  }
  LiveTarget t;
  t.protocol = ProtocolNamed(url.substr(0, sep));
  if (!t.protocol) {
    std::vector<std::string> schemes;
    for (const ProtocolEntry* p : Protocols()) schemes.push_back(std::string(p->scheme) + "://");
    throw fail("unknown scheme " + Quoted(url.substr(0, sep)) + " (" + OneOf(schemes) + ")");
  }
  const ProtocolEntry& protocol = *t.protocol;
  t.port = protocol.defaultPort;

  std::string_view rest = url.substr(sep + 3);
  std::string_view query;
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
    if (query.empty()) throw fail("nothing after '?'");
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);  // "ddp://host/" is the same place

  // The host: a name or IPv4 address, or an IPv6 address in brackets; then
  // perhaps a colon and the port.
  std::optional<std::string_view> portText;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) throw fail("the IPv6 address has no closing ']'");
    t.host = rest.substr(1, close - 1);
    if (t.host.empty() || !std::all_of(t.host.begin(), t.host.end(), Ipv6Char)) {
      throw fail(Quoted(t.host) + " is not an IPv6 address");
    }
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':'))
      throw fail("unexpected " + Quoted(rest) + " after the address");
    if (!rest.empty()) portText = rest.substr(1);
  } else {
    const std::size_t colon = rest.find(':');
    t.host = rest.substr(0, colon);
    if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
    if (t.host.empty()) throw fail("the host is missing");
    if (!std::all_of(t.host.begin(), t.host.end(), IsNameChar)) {
      throw fail(Quoted(t.host) + " is not a host name or an address");
    }
  }
  if (portText) {
    const std::optional<int> port = NumberUpTo(*portText, 65535);
    if (!port) throw fail(Quoted(*portText) + " is not a port from 1 to 65535");
    t.port = static_cast<std::uint16_t>(*port);
  }

  // What follows is the protocol's to read.
  if (!protocol.readOptions) {
    if (!query.empty()) throw fail(std::string(protocol.scheme) + ":// takes no options after '?'");
    return t;
  }
  try {
    protocol.readOptions(query, t);
  } catch (const LiveError& e) {
    throw fail(e.what());
  }
  return t;
}

bool ParseLayoutOption(const std::vector<std::string>& args, std::size_t& i, PixelLayout& layout) {
  const SplitArgument split = SplitOption(args[i]);
  const std::string& name = split.name;
  const std::optional<std::string>& inlineValue = split.inlineValue;
  auto value = [&]() -> std::string {
    if (inlineValue) return *inlineValue;
    if (i + 1 >= args.size()) throw LiveError(name + ": a value is missing");
    return args[++i];
  };
  if (name == "--layout") {
    const std::string v = value();
    if (v == "rows") {
      layout.runs = Runs::kRows;
    } else if (v == "columns") {
      layout.runs = Runs::kColumns;
    } else {
      throw LiveError("--layout: " + Quoted(v) + " is not rows or columns");
    }
  } else if (name == "--serpentine") {
    if (inlineValue) throw LiveError("--serpentine takes no value");
    layout.serpentine = true;
  } else if (name == "--origin") {
    const std::string v = value();
    const CornerName* found = nullptr;
    for (const CornerName& c : kCorners) {
      if (c.name == v) found = &c;
    }
    if (!found) {
      throw LiveError("--origin: " + Quoted(v) + " is not top-left, top-right, bottom-left or bottom-right");
    }
    layout.origin = found->corner;
  } else if (name == "--rows") {
    const std::string v = value();
    const std::optional<int> n = WholeNumber(v);
    if (!n || (*n != 7 && *n != 8)) throw LiveError("--rows: " + Quoted(v) + " is not 7 or 8");
    layout.rows = *n;
  } else if (name == "--color") {
    layout.color = ParseColor(value());
  } else if (name == "--brightness") {
    const std::string v = value();
    const std::optional<int> n = WholeNumber(v);
    if (!n || *n < 0 || *n > 100)
      throw LiveError("--brightness: " + Quoted(v) + " is not a percentage 0 to 100");
    layout.brightness = *n;
  } else {
    return false;
  }
  return true;
}

std::string_view LayoutOptionsHelp() {
  return R"(  --layout rows|columns pixel order on the controller: row by row (default) or
                        column by column, starting at the origin
  --serpentine          every other row (or column) runs back, as most matrices
                        are wired
  --origin CORNER       where pixel 0 sits: top-left (default), top-right,
                        bottom-left or bottom-right
  --rows 7|8            7 rows (default), or 8 with the bottom row dark
  --color RRGGBB        the colour of a lit LED in hex (default FF0000); a dark
                        LED is black
  --brightness 0-100    percent of that colour (default 100)
)";
}

}  // namespace runline::live
