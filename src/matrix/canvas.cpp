#include "matrix/canvas.h"

#include <algorithm>

namespace runline {

void Canvas::Rectangle(int x1, int y1, int x2, int y2, Color brush) {
  FillRect(x1, y1, x2, y2, clBlack);
  FillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, brush);
}

PixelCanvas::PixelCanvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u) {}

void PixelCanvas::FillRect(int x1, int y1, int x2, int y2, Color c) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_);
  y2 = std::min(y2, height_);
  const std::uint32_t v = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  for (int y = y1; y < y2; ++y) {
    auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_;
    if (x1 < x2) std::fill(row + x1, row + x2, v);
  }
}

Color PixelCanvas::Pixel(int x, int y) const {
  const std::uint32_t v = pixels_.at(static_cast<std::size_t>(y) * width_ + x);
  return Color{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v)};
}

}  // namespace runline
