#include "export/sign_pixels.h"

#include <algorithm>

#include "matrix/matrix.h"

namespace runline {

std::vector<std::uint8_t> SignPixels(const Frame& frame) {
  PixelCanvas canvas(kImageWidth, kImageHeight);
  PaintFrame(frame, canvas);
  std::vector<std::uint8_t> out(canvas.pixels().size());
  std::transform(canvas.pixels().begin(), canvas.pixels().end(), out.begin(),
                 [](std::uint32_t p) { return static_cast<std::uint8_t>(p != 0); });
  return out;
}

}  // namespace runline
