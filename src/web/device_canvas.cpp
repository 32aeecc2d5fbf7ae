#include "web/device_canvas.h"

#include <algorithm>
#include <cstddef>

#include "matrix/matrix.h"

namespace runline {

DeviceCanvas::DeviceCanvas(int deviceWidth, int deviceHeight)
    : width_(std::max(deviceWidth, 1)),
      height_(std::max(deviceHeight, 1)),
      rgba_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0xFF) {
  FillRect(0, 0, kImageWidth, kImageHeight, clBlack);
}

int DeviceCanvas::Width() const { return kImageWidth; }
int DeviceCanvas::Height() const { return kImageHeight; }

// The device pixel nearest to the window's pixel edge x (halves round up).
int DeviceCanvas::DeviceX(int x) const {
  x = std::clamp(x, 0, kImageWidth);
  return static_cast<int>((std::int64_t{x} * width_ * 2 + kImageWidth) / (2 * kImageWidth));
}

int DeviceCanvas::DeviceY(int y) const {
  y = std::clamp(y, 0, kImageHeight);
  return static_cast<int>((std::int64_t{y} * height_ * 2 + kImageHeight) / (2 * kImageHeight));
}

void DeviceCanvas::FillRect(int x1, int y1, int x2, int y2, Color c) {
  const int dx1 = DeviceX(x1), dx2 = DeviceX(x2);
  const int dy1 = DeviceY(y1), dy2 = DeviceY(y2);
  for (int y = dy1; y < dy2; ++y) {
    std::uint8_t* p = rgba_.data() + (static_cast<std::size_t>(y) * width_ + dx1) * 4;
    for (int x = dx1; x < dx2; ++x, p += 4) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
}

}  // namespace runline
