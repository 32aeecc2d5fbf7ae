// Effect 6: twelve hollow squares that pulse in step, 7 x 7 down to a dot and back.
#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/effects.h"
#include "effects/passes.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

// Eight columns of one cell; the twelve cells of the sign all show the same.
using Cell = std::array<std::uint8_t, 8>;

constexpr std::uint16_t kFirst = 18;
constexpr std::uint16_t kPasses = 20;
constexpr std::uint32_t kSizeMs = 60;  // each size stands for 60 ms

// One frame per state, 18 to 23: the ring of each size around the cell's
// centre (column 3, row 3); column 7 stays dark between the squares.
constexpr std::array<Cell, 6> kPulse = {{
    {127, 65, 65, 65, 65, 65, 127, 0},  // 18: 7 x 7
    {0, 62, 34, 34, 34, 62, 0, 0},      // 19: 5 x 5
    {0, 0, 28, 20, 28, 0, 0, 0},        // 20: 3 x 3
    {0, 0, 0, 8, 0, 0, 0, 0},           // 21: the centre dot
    {0, 0, 28, 20, 28, 0, 0, 0},        // 22: 3 x 3
    {0, 62, 34, 34, 34, 62, 0, 0},      // 23: 5 x 5
}};

// Shows the square of the current state's size in all twelve cells.
void PaintSquares(Show& s) {
  const Cell& cell = kPulse.at(s.Step - kFirst);
  for (std::size_t base = 0; base < kVisibleColumns; base += cell.size()) {
    for (std::size_t j = 0; j < cell.size(); ++j) s.Columns[base + j] = cell[j];
  }
  DrawMatrix(s);
}

// States 18 to 23: 20 pulses; then the wave follows.
constexpr PassLoop kPulses{.first = kFirst,
                           .last = kFirst + 5,
                           .passes = kPasses,
                           .effect = 6,
                           .intervalMs = kSizeMs,
                           .paint = PaintSquares};

}  // namespace

void AddBlinkingSquares(StateTable& t) { AddPassLoop<kPulses>(t); }

}  // namespace runline
