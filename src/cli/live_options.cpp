#include "cli/live_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "base/numbers.h"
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

// "WxH": two whole numbers from 1 to `most`.
std::array<int, 2> ParseSize(const std::string& option, std::string_view text, int most) {
  const std::size_t x = text.find_first_of("xX");
  const std::optional<int> w = x == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(0, x));
  const std::optional<int> h = x == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > most || *h > most) {
    throw LiveError(option + ": " + Quoted(text) + " is not a size WxH, each from 1 to " +
                    std::to_string(most));
  }
  return {*w, *h};
}

// A whole number from `least` to `most`.
int ParseNumber(const std::string& option, std::string_view text, int least, int most) {
  const std::optional<int> n = WholeNumber(text);
  if (!n || *n < least || *n > most) {
    throw LiveError(option + ": " + Quoted(text) + " is not a whole number from " + std::to_string(least) +
                    " to " + std::to_string(most));
  }
  return *n;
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
  if (protocol.device) {
    if (!rest.starts_with('/'))
      throw fail("the device's path must start with '/', as in " + Quoted(protocol.form));
    if (rest.find('\0') != std::string_view::npos) throw fail("the device's path holds a NUL character");
    t.device = rest;
    t.port = 0;
    try {
      ReadQuery(query, t);
    } catch (const LiveError& e) {
      throw fail(e.what());
    }
    return t;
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
    const std::optional<std::int64_t> port = WholeNumberIn(*portText, 1, 65535);
    if (!port) throw fail(Quoted(*portText) + " is not a port from 1 to 65535");
    t.port = static_cast<std::uint16_t>(*port);
  }

  // What follows is the protocol's to read.
  try {
    ReadQuery(query, t);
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
  } else if (name == "--matrix") {
    const auto [w, h] = ParseSize(name, value(), 65535);
    layout.matrixWidth = w;
    layout.matrixHeight = h;
  } else if (name == "--panel") {
    const auto [w, h] = ParseSize(name, value(), 65535);
    layout.panelWidth = w;
    layout.panelHeight = h;
  } else if (name == "--panels") {
    const std::string v = value();
    if (v != "serpentine" && v != "rows")
      throw LiveError("--panels: " + Quoted(v) + " is not serpentine or rows");
    layout.panelsSerpentine = v == "serpentine";
  } else if (name == "--offset") {
    const std::string v = value();
    const std::size_t comma = v.find(',');
    const std::optional<int> x = comma == std::string::npos ? std::nullopt : WholeNumber(v.substr(0, comma));
    const std::optional<int> y = comma == std::string::npos ? std::nullopt : WholeNumber(v.substr(comma + 1));
    if (!x || !y || std::abs(*x) > 65535 || std::abs(*y) > 65535)
      throw LiveError("--offset: " + Quoted(v) + " is not X,Y in pixels of the matrix, e.g. 0,4");
    if (layout.window) throw LiveError("--offset: give --offset or --window, not both");
    layout.offset = std::array<int, 2>{*x, *y};
  } else if (name == "--window") {
    const std::string v = value();
    if (v == "left") {
      layout.window = Window::kLeft;
    } else if (v == "centre" || v == "center") {
      layout.window = Window::kCentre;
    } else if (v == "right") {
      layout.window = Window::kRight;
    } else {
      throw LiveError("--window: " + Quoted(v) + " is not left, centre or right");
    }
    if (layout.offset) throw LiveError("--window: give --offset or --window, not both");
  } else if (name == "--scale") {
    layout.scale = ParseNumber(name, value(), 1, 16);
  } else if (name == "--order") {
    const std::string v = value();
    std::array<std::uint8_t, 3> order{};
    bool ok = v.size() == 3;
    for (std::size_t i = 0; ok && i < 3; ++i) {
      const std::size_t at =
          std::string_view("RGB").find(static_cast<char>(std::toupper(static_cast<unsigned char>(v[i]))));
      ok = at != std::string_view::npos && std::count(v.begin(), v.end(), v[i]) == 1;
      order[i] = static_cast<std::uint8_t>(at);
    }
    if (!ok) throw LiveError("--order: " + Quoted(v) + " is not RGB, RBG, GRB, GBR, BRG or BGR");
    layout.order = order;
  } else if (name == "--rgbw") {
    if (inlineValue) throw LiveError("--rgbw takes no value");
    layout.rgbw = true;
  } else if (name == "--gamma") {
    const std::string v = value();
    double g = 0;
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), g);
    if (v.empty() || ec != std::errc{} || ptr != v.data() + v.size() || !(g >= 0.1 && g <= 10))
      throw LiveError("--gamma: " + Quoted(v) + " is not a number from 0.1 to 10, e.g. 2.2");
    layout.gamma = g;
  } else if (name == "--max-current") {
    layout.maxCurrentMa = ParseNumber(name, value(), 1, 1'000'000);
  } else if (name == "--led-current") {
    layout.ledCurrentMa = ParseNumber(name, value(), 1, 1000);
  } else if (name == "--start-channel") {
    layout.startChannel = ParseNumber(name, value(), 1, 512);
  } else if (name == "--universe-size") {
    const std::string v = value();
    if (v != "510" && v != "512") throw LiveError("--universe-size: " + Quoted(v) + " is not 510 or 512");
    layout.universeSize = v == "510" ? 510 : 512;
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

constexpr std::string_view kLayoutHelpText =
    R"(  --layout rows|columns pixel order on the controller: row by row (default) or
                        column by column, starting at the origin
  --serpentine          every other row (or column) runs back, as most matrices
                        are wired
  --origin CORNER       where pixel 0 sits: top-left (default), top-right,
                        bottom-left or bottom-right
  --rows 7|8            7 rows (default), or 8 with the bottom row dark
  --color RRGGBB        the colour of a lit LED in hex (default FF0000); a dark
                        LED is black
  --brightness 0-100    percent of that colour (default 100)
  --matrix WxH          the controller's matrix (default 96x7, or 96x8 with
                        --rows 8); the sign sits on it by --offset or --window,
                        vertically centred
  --offset X,Y          the sign's top-left LED at pixel X,Y of the matrix
                        (either may be negative: what falls outside is left out)
  --window left|centre|right
                        where the sign sits across the matrix (default centre);
                        a narrower matrix shows that part of it
  --panel WxH           the matrix is made of panels of this size, chained one
                        after the other in rows from the top left, each wired
                        as --layout, --serpentine and --origin say
  --panels serpentine   every other row of panels runs back (right to left);
                        each panel keeps its orientation
  --order RGB|RBG|GRB|GBR|BRG|BGR
                        the colour order the strip takes (default RGB)
  --rgbw                four channels a pixel: white is the smallest of R, G and
                        B, taken out of each
  --gamma G             each colour c sent as 255 x (c/255)^G (default 1: as is;
                        2.2 is common)
  --max-current MA      a picture is dimmed (never brightened) to draw at most
                        MA: its estimate is every channel's value / 255 x
                        --led-current, summed over all pixels
  --led-current MA      what one colour channel draws at full (default 20)
  --start-channel N     E1.31 and Art-Net: the first pixel's first channel in
                        the first universe (1-512, default 1)
  --universe-size 510|512
                        E1.31 and Art-Net: channels used in a universe (default
                        510: pixels never split; 512: they run on)
)";

std::string LayoutOptionsHelp(bool withScale) {
  std::string help(kLayoutHelpText);
  if (withScale)
    help += "  --scale N             each LED as N x N pixels of the matrix (1 to 16, default 1)\n";
  return help;
}

}  // namespace runline::live
