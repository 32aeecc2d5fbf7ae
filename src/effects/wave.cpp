// Effect 7: a dip runs through a row of twelve squares from the left edge to
// the right, squeezing them toward the middle row and letting them rise behind it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/effects.h"
#include "effects/passes.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

// Eight columns of one cell, the eighth always dark.
using Cell = std::array<std::uint8_t, 8>;

//                   rows lit:  0..6 hollow, 1..5 hollow, 2..4 hollow, row 3 only
constexpr Cell kH7 = {127, 65, 65, 65, 65, 65, 127, 0};
constexpr Cell kH5 = {62, 34, 34, 34, 34, 34, 62, 0};
constexpr Cell kH3 = {28, 20, 20, 20, 20, 20, 28, 0};
constexpr Cell kH1 = {8, 8, 8, 8, 8, 8, 8, 0};

// Six cells written from p rightward: the full square that the dip has just
// left, then the dip itself.
constexpr std::array<Cell, 6> kProfile = {kH7, kH5, kH3, kH1, kH3, kH5};

constexpr std::uint16_t kFirst = 24;
constexpr std::uint16_t kLast = 41;
constexpr std::uint16_t kPasses = 5;
// The dip moves one cell per 60 ms, the pace of the squares before it.
constexpr std::uint32_t kCellMs = 60;
constexpr int kCells = 12;

void WriteCell(Show& s, int cell, const Cell& shape) {
  const std::size_t base = shape.size() * static_cast<std::size_t>(cell);
  for (std::size_t j = 0; j < shape.size(); ++j) s.Columns[base + j] = shape[j];
}

// Puts the dip of the current state on the sign, one cell further right each
// state; the cells of the profile that lie off the sign are left out.
void PaintDip(Show& s) {
  const int p = s.Step - kFirst - static_cast<int>(kProfile.size());
  for (int i = 0; i < static_cast<int>(kProfile.size()); ++i) {
    const int cell = p + i;
    if (cell >= 0 && cell < kCells) WriteCell(s, cell, kProfile[static_cast<std::size_t>(i)]);
  }
  DrawMatrix(s);
}

// State 24: the calm row of twelve full squares, whatever the sign showed before.
void CalmRow(Show& s) {
  for (int cell = 0; cell < kCells; ++cell) WriteCell(s, cell, kH7);
  DrawMatrix(s);
}

// States 24 to 41: the calm row, then the dip moving one cell to the right
// per state until it has left the sign; after 5 waves the running cubes follow.
constexpr PassLoop kWaves{.first = kFirst,
                          .last = kLast,
                          .passes = kPasses,
                          .effect = 7,
                          .intervalMs = kCellMs,
                          .paint = PaintDip,
                          .paintFirst = CalmRow};

}  // namespace

void AddWave(StateTable& t) { AddPassLoop<kWaves>(t); }

}  // namespace runline
