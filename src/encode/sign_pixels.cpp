#include "encode/sign_pixels.h"

#include <algorithm>

#include "matrix/matrix.h"

namespace runline {

namespace {

// Paints palette indices: black 0, anything else (the sign draws red) 1.
class IndexCanvas : public Canvas {
 public:
  explicit IndexCanvas(std::vector<std::uint8_t>& pixels) : pixels_(pixels) {
    pixels_.assign(static_cast<std::size_t>(kImageWidth) * kImageHeight, 0);
  }
  int Width() const override { return kImageWidth; }
  int Height() const override { return kImageHeight; }
  void FillRect(int x1, int y1, int x2, int y2, Color c) override {
    const std::uint8_t index = c == kSignPalette[0] ? 0 : 1;
    x1 = std::max(x1, 0), y1 = std::max(y1, 0), x2 = std::min(x2, kImageWidth),
    y2 = std::min(y2, kImageHeight);
    for (int y = y1; y < y2 && x1 < x2; ++y) {
      std::fill_n(pixels_.begin() + y * kImageWidth + x1, x2 - x1, index);
    }
  }

 private:
  std::vector<std::uint8_t>& pixels_;
};

}  // namespace

std::vector<std::uint8_t> SignPixels(const Frame& frame) {
  std::vector<std::uint8_t> out;
  IndexCanvas canvas(out);
  PaintFrame(frame, canvas);
  return out;
}

}  // namespace runline
