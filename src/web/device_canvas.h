// The sign's picture in the device pixels of a screen: the canvas reports the
// window's 674 x 51 so that PaintFrame keeps its geometry, and every edge is
// moved to the nearest device pixel, so the LEDs stay sharp at any scale.
#pragma once

#include <cstdint>
#include <vector>

#include "matrix/canvas.h"

namespace runline {

class DeviceCanvas final : public Canvas {
 public:
  // A picture of `deviceWidth` x `deviceHeight` pixels (at least 1 x 1).
  DeviceCanvas(int deviceWidth, int deviceHeight);

  int Width() const override;
  int Height() const override;
  void FillRect(int x1, int y1, int x2, int y2, Color c) override;

  int DeviceWidth() const { return width_; }
  int DeviceHeight() const { return height_; }
  // R, G, B, A per pixel, row by row: what a browser's ImageData holds.
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  int DeviceX(int x) const;
  int DeviceY(int y) const;

  int width_;
  int height_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace runline
