#include "live/layout.h"

#include <charconv>
#include <optional>

namespace runline::live {

namespace {

// A user's value as quoted in a message: control characters shown as '?',
// so that a message stays one line.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return out + "'";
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

std::size_t PixelLayout::IndexOf(int x, int y) const {
  // Counted from the origin corner: `along` runs within a row (or column),
  // `run` is which row (or column) it is.
  const bool fromRight = origin == Corner::kTopRight || origin == Corner::kBottomRight;
  const bool fromBottom = origin == Corner::kBottomLeft || origin == Corner::kBottomRight;
  const int cx = fromRight ? Width() - 1 - x : x;
  const int cy = fromBottom ? rows - 1 - y : y;
  const int length = runs == Runs::kRows ? Width() : rows;
  const int run = runs == Runs::kRows ? cy : cx;
  int along = runs == Runs::kRows ? cx : cy;
  if (serpentine && run % 2 == 1) along = length - 1 - along;
  return static_cast<std::size_t>(run * length + along);
}

Rgb PixelLayout::LitColor() const {
  auto scale = [&](std::uint8_t c) { return static_cast<std::uint8_t>((c * brightness + 50) / 100); };
  return {scale(color.r), scale(color.g), scale(color.b)};
}

bool ParseLayoutOption(const std::vector<std::string>& args, std::size_t& i, PixelLayout& layout) {
  std::string name = args[i];
  std::optional<std::string> inlineValue;
  if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
    inlineValue = name.substr(eq + 1);
    name.resize(eq);
  }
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

PixelRenderer::PixelRenderer(const PixelLayout& layout)
    : layout_(layout), lit_(layout.LitColor()), rgb_(layout.PixelCount() * 3, 0) {
  indexOf_.resize(static_cast<std::size_t>(layout.Width() * kRows));
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < layout.Width(); ++x) {
      indexOf_[static_cast<std::size_t>(y * layout.Width() + x)] =
          static_cast<std::uint16_t>(layout.IndexOf(x, y));
    }
  }
}

std::span<const std::uint8_t> PixelRenderer::Render(const Frame& frame) {
  // The 8th row, when there is one, is never lit: it stays black.
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < layout_.Width(); ++x) {
      const bool on = (frame[static_cast<std::size_t>(x)] >> y) & 1;
      const Rgb c = on ? lit_ : Rgb{};
      std::uint8_t* p = &rgb_[3 * indexOf_[static_cast<std::size_t>(y * layout_.Width() + x)]];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return rgb_;
}

}  // namespace runline::live
