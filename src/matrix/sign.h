// What the sign operations change: the column memory, the text cursor, the
// blast fronts and the picture drawn last. The show's state contains it
// under the same names; the sign knows nothing of the show around it.
#pragma once

#include <cstdint>
#include <string_view>

#include "matrix/columns.h"

namespace runline {

struct Sign {
  // Column memory and text state.
  ColumnMemory Columns;
  std::string_view CurrentText;  // Windows-1251, characters counted from 1
  std::uint8_t GlyphChar = 0;
  std::uint16_t GlyphColumn = 0;

  // Blast state.
  std::uint8_t BlastLeft = 0;
  std::uint8_t BlastRight = 0;
  std::uint8_t BlastOuter = 0;
  std::uint8_t BlastInner = 0;
  std::uint8_t BlastFrame = 0;

  // The picture last drawn by DrawMatrix and how many times it was drawn, so
  // that a host can tell whether a tick changed what is on the screen.
  Frame Drawn{};
  std::uint64_t DrawCount = 0;
};

}  // namespace runline
