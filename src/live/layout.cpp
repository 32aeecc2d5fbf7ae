#include "live/layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "live/packets.h"

namespace runline::live {

namespace {

constexpr int kSignRows = static_cast<int>(kRows);
constexpr int kSignColumns = static_cast<int>(kVisibleColumns);
// The most universes E1.31 numbers, each of 512 channels.
constexpr std::size_t kMostChannels = std::size_t{kMaxUniverse} * 512;

int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

}  // namespace

std::array<int, 2> PixelLayout::Offset() const {
  if (offset) return *offset;
  const int spare = Width() - kSignColumns * scale;
  const Window w = window.value_or(Window::kCentre);
  const int x = w == Window::kLeft ? 0 : w == Window::kRight ? spare : FloorHalf(spare);
  return {x, FloorHalf(Height() - kSignRows * scale)};
}

std::size_t PixelLayout::IndexOf(int x, int y) const {
  const int pw = panelWidth ? panelWidth : Width();
  const int ph = panelHeight ? panelHeight : Height();
  const int across = Width() / pw;
  const int panelRow = y / ph;
  int panelColumn = x / pw;
  if (panelsSerpentine && panelRow % 2 == 1) panelColumn = across - 1 - panelColumn;
  const std::size_t panel = static_cast<std::size_t>(panelRow) * static_cast<std::size_t>(across) +
                            static_cast<std::size_t>(panelColumn);
  // Inside the panel, counted from the origin corner: `along` runs within a
  // row (or column), `run` is which row (or column) it is.
  const int px = x % pw, py = y % ph;
  const bool fromRight = origin == Corner::kTopRight || origin == Corner::kBottomRight;
  const bool fromBottom = origin == Corner::kBottomLeft || origin == Corner::kBottomRight;
  const int cx = fromRight ? pw - 1 - px : px;
  const int cy = fromBottom ? ph - 1 - py : py;
  const int length = runs == Runs::kRows ? pw : ph;
  const int run = runs == Runs::kRows ? cy : cx;
  int along = runs == Runs::kRows ? cx : cy;
  if (serpentine && run % 2 == 1) along = length - 1 - along;
  return panel * static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) +
         static_cast<std::size_t>(run * length + along);
}

Rgb PixelLayout::LitColor() const {
  auto scaled = [&](std::uint8_t c) { return static_cast<std::uint8_t>((c * brightness + 50) / 100); };
  return {scaled(color.r), scaled(color.g), scaled(color.b)};
}

std::array<std::uint8_t, 4> PixelLayout::LitBytes(std::size_t litPixels) const {
  const Rgb lit = LitColor();
  std::array<int, 4> c{lit.r, lit.g, lit.b, 0};
  if (gamma != 1.0) {
    for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(std::lround(255.0 * std::pow(c[i] / 255.0, gamma)));
  }
  if (rgbw) {
    c[3] = std::min({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i) c[i] -= c[3];
  }
  // Each channel draws led-current at 255, in proportion below; a picture
  // that would draw more than the limit is dimmed to it, never brightened.
  const std::int64_t sum = c[0] + c[1] + c[2] + c[3];
  const std::int64_t estimate255 = static_cast<std::int64_t>(litPixels) * sum * ledCurrentMa;  // x 255
  if (maxCurrentMa && estimate255 > std::int64_t{*maxCurrentMa} * 255) {
    for (int& v : c) v = static_cast<int>(v * std::int64_t{*maxCurrentMa} * 255 / estimate255);
  }
  std::array<std::uint8_t, 4> bytes{};
  for (int i = 0; i < 3; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c[order[static_cast<std::size_t>(i)]]);
  bytes[3] = static_cast<std::uint8_t>(c[3]);
  return bytes;
}

void PixelLayout::Check() const {
  const int pw = panelWidth ? panelWidth : Width();
  const int ph = panelHeight ? panelHeight : Height();
  if (pw > Width() || ph > Height() || Width() % pw != 0 || Height() % ph != 0) {
    throw LiveError("--panel " + std::to_string(pw) + "x" + std::to_string(ph) +
                    " does not tile the matrix " + std::to_string(Width()) + "x" + std::to_string(Height()) +
                    ": its width and height must divide the matrix's");
  }
  const auto [x, y] = Offset();
  if (x >= Width() || y >= Height() || x + kSignColumns * scale <= 0 || y + kSignRows * scale <= 0) {
    throw LiveError("the sign (96x7 LEDs at scale " + std::to_string(scale) + ", placed at " +
                    std::to_string(x) + "," + std::to_string(y) + ") has no pixel on the matrix " +
                    std::to_string(Width()) + "x" + std::to_string(Height()));
  }
  if (PixelCount() * static_cast<std::size_t>(ChannelsPerPixel()) > kMostChannels) {
    throw LiveError("the matrix " + std::to_string(Width()) + "x" + std::to_string(Height()) +
                    " takes more than 63999 universes' worth of channels");
  }
  // With 512 the channels run on into the next universe: any start has room.
  if (UniverseSize() != 512 && StartChannel() + ChannelsPerPixel() - 1 > UniverseSize()) {
    throw LiveError("--start-channel " + std::to_string(StartChannel()) + " leaves no room for a pixel of " +
                    std::to_string(ChannelsPerPixel()) + " channels in a universe of " +
                    std::to_string(UniverseSize()));
  }
}

std::optional<std::string> PixelLayout::PaceWarning() const {
  constexpr std::size_t kQuickestPictureMs = 5;
  constexpr std::size_t kLineBytesPerSecond = 1'000'000'000 / 8;
  constexpr std::size_t kMostBytes = kLineBytesPerSecond / 1000 * kQuickestPictureMs;
  const std::size_t bytes = PixelCount() * static_cast<std::size_t>(ChannelsPerPixel());
  if (bytes <= kMostBytes) return std::nullopt;
  return "the matrix " + std::to_string(Width()) + "x" + std::to_string(Height()) + " is " +
         std::to_string(bytes) + " bytes a picture, more than the " + std::to_string(kMostBytes) +
         " that 1 Gbit/s carries in the " + std::to_string(kQuickestPictureMs) +
         " ms the show's quickest pictures stand: the show will fall behind its time";
}

std::vector<UniverseSlice> PlanUniverses(std::size_t bytes, int channelsPerPixel, int startChannel,
                                         int universeSize) {
  std::vector<UniverseSlice> slices;
  const auto cpp = static_cast<std::size_t>(channelsPerPixel);
  const auto size = static_cast<std::size_t>(universeSize);
  std::size_t first = static_cast<std::size_t>(startChannel);
  for (std::size_t from = 0; from < bytes;) {
    std::size_t room = size - (first - 1);
    if (size != 512) room -= room % cpp;  // whole pixels only
    if (room == 0)
      throw LiveError("no room for a pixel in a universe");  // PixelLayout::Check refuses it first
    const std::size_t count = std::min(room, bytes - from);
    slices.push_back({from, count, first});
    from += count;
    first = 1;
  }
  return slices;
}

PixelRenderer::PixelRenderer(const PixelLayout& layout)
    : layout_(layout), bytes_(layout.PixelCount() * static_cast<std::size_t>(layout.ChannelsPerPixel()), 0) {
  const auto [ox, oy] = layout.Offset();
  const int s = layout.scale;
  first_.reserve(static_cast<std::size_t>(kSignColumns * kSignRows) + 1);
  for (int y = 0; y < kSignRows; ++y) {
    for (int x = 0; x < kSignColumns; ++x) {
      first_.push_back(static_cast<std::uint32_t>(pixels_.size()));
      for (int dy = 0; dy < s; ++dy) {
        for (int dx = 0; dx < s; ++dx) {
          const int mx = ox + x * s + dx, my = oy + y * s + dy;
          if (mx < 0 || my < 0 || mx >= layout.Width() || my >= layout.Height()) continue;
          pixels_.push_back(static_cast<std::uint32_t>(layout.IndexOf(mx, my)));
        }
      }
    }
  }
  first_.push_back(static_cast<std::uint32_t>(pixels_.size()));
}

std::span<const std::uint8_t> PixelRenderer::Render(const Frame& frame) {
  // The pixels the sign does not cover, the 8th row among them, stay black.
  std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0});
  auto on = [&](std::size_t led) { return (frame[led % kVisibleColumns] >> (led / kVisibleColumns)) & 1; };
  std::size_t lit = 0;
  for (std::size_t led = 0; led + 1 < first_.size(); ++led) {
    if (on(led)) lit += first_[led + 1] - first_[led];
  }
  const std::array<std::uint8_t, 4> color = layout_.LitBytes(lit);
  const auto cpp = static_cast<std::size_t>(layout_.ChannelsPerPixel());
  for (std::size_t led = 0; led + 1 < first_.size(); ++led) {
    if (!on(led)) continue;
    for (std::uint32_t k = first_[led]; k < first_[led + 1]; ++k) {
      std::memcpy(&bytes_[pixels_[k] * cpp], color.data(), cpp);
    }
  }
  return bytes_;
}

}  // namespace runline::live
