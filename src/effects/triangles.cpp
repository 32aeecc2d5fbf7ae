// Effects 4 and 5: rows of triangles sweeping out of the centre of the sign
// and into it, one column per tick.
#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/effects.h"
#include "effects/passes.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

// Six columns that repeat eight times across a half of the sign. A triangle
// is 8, 28, 62, 127 (tip to base) and two dark columns.
using Group = std::array<std::uint8_t, 6>;

struct TriangleFrame {
  Group left;   // columns 6k + 0..5
  Group right;  // columns 48 + 6k + 0..5: the left group mirrored
};

constexpr std::uint16_t kOutwardFirst = 6;
constexpr std::uint16_t kInwardFirst = 12;
constexpr std::uint16_t kPasses = 20;
constexpr std::uint32_t kColumnMs = 40;  // the triangles move one column per 40 ms
constexpr std::size_t kHalf = 48;

// One frame per state, 6 to 17.
constexpr std::array<TriangleFrame, 12> kTriangleFrames = {{
    // out of the centre: the left half moves left, the right half right
    {{8, 28, 62, 127, 0, 0}, {0, 0, 127, 62, 28, 8}},  // 6
    {{28, 62, 127, 0, 0, 8}, {8, 0, 0, 127, 62, 28}},  // 7
    {{62, 127, 0, 0, 8, 28}, {28, 8, 0, 0, 127, 62}},  // 8
    {{127, 0, 0, 8, 28, 62}, {62, 28, 8, 0, 0, 127}},  // 9
    {{0, 0, 8, 28, 62, 127}, {127, 62, 28, 8, 0, 0}},  // 10
    {{0, 8, 28, 62, 127, 0}, {0, 127, 62, 28, 8, 0}},  // 11
    // into the centre: the left half moves right, the right half left
    {{0, 0, 127, 62, 28, 8}, {8, 28, 62, 127, 0, 0}},  // 12
    {{8, 0, 0, 127, 62, 28}, {28, 62, 127, 0, 0, 8}},  // 13
    {{28, 8, 0, 0, 127, 62}, {62, 127, 0, 0, 8, 28}},  // 14
    {{62, 28, 8, 0, 0, 127}, {127, 0, 0, 8, 28, 62}},  // 15
    {{127, 62, 28, 8, 0, 0}, {0, 0, 8, 28, 62, 127}},  // 16
    {{0, 127, 62, 28, 8, 0}, {0, 8, 28, 62, 127, 0}},  // 17
}};

// Fills both halves of the sign with the triangles of the current state and shows them.
void PaintTriangles(Show& s) {
  const TriangleFrame& f = kTriangleFrames.at(s.Step - kOutwardFirst);
  for (std::size_t group = 0; group < kHalf; group += f.left.size()) {
    for (std::size_t j = 0; j < f.left.size(); ++j) {
      s.Columns[group + j] = f.left[j];
      s.Columns[kHalf + group + j] = f.right[j];
    }
  }
  DrawMatrix(s);
}

// States 6 to 11: 20 passes out of the centre; then the sweep turns inward.
constexpr PassLoop kOutward{.first = kOutwardFirst,
                            .last = kOutwardFirst + 5,
                            .passes = kPasses,
                            .effect = 4,
                            .intervalMs = kColumnMs,
                            .paint = PaintTriangles};

// States 12 to 17: 20 passes into the centre; then the squares follow.
constexpr PassLoop kInward{.first = kInwardFirst,
                           .last = kInwardFirst + 5,
                           .passes = kPasses,
                           .effect = 5,
                           .intervalMs = kColumnMs,
                           .paint = PaintTriangles};

}  // namespace

void AddTriangleSweeps(StateTable& t) {
  AddPassLoop<kOutward>(t);
  AddPassLoop<kInward>(t);
}

}  // namespace runline
