// The drawing surface of the sign's picture: a few rectangle operations,
// implemented by an off-screen pixel buffer (and anything else that can fill).
#pragma once

#include <cstdint>
#include <vector>

namespace runline {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Color, Color) = default;
};

inline constexpr Color clBlack{0, 0, 0};
inline constexpr Color clRed{255, 0, 0};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Paints x1 <= x < x2, y1 <= y < y2 (clipped to the surface).
  virtual void FillRect(int x1, int y1, int x2, int y2, Color c) = 0;

  // A rectangle outlined with the default pen (black, one pixel) and filled
  // with `brush`; like FillRect, the right and bottom edges are not painted.
  void Rectangle(int x1, int y1, int x2, int y2, Color brush);
};

// An RGB image in memory, 0xRRGGBB per pixel, row by row.
class PixelCanvas : public Canvas {
 public:
  PixelCanvas(int width, int height);
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void FillRect(int x1, int y1, int x2, int y2, Color c) override;

  Color Pixel(int x, int y) const;
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  std::uint32_t* data() { return pixels_.data(); }

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace runline
