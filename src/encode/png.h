// --format png: the sign's picture at one moment.
#pragma once

#include <string>

#include "matrix/columns.h"

namespace runline {

// Image1 as DrawMatrix paints it, every pixel enlarged to scale x scale.
std::string EncodePng(const Frame& frame, int scale);

}  // namespace runline
