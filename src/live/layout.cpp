#include "live/layout.h"

namespace runline::live {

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
