// The sign's picture as the picture formats store it: one palette index per
// pixel, at scale 1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "matrix/canvas.h"
#include "matrix/columns.h"

namespace runline {

// Index 0 is the sign's black, 1 its red.
inline constexpr std::array<Color, 2> kSignPalette{clBlack, clRed};

// Image1 as DrawMatrix paints it, kImageWidth x kImageHeight, row by row.
std::vector<std::uint8_t> SignPixels(const Frame& frame);

}  // namespace runline
