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

// First frame of a pass: the triangles move at 40 ms per column.
void PassStart(Show& s) {
  SetTimerInterval(s, 40);
  PaintTriangles(s);
  ++s.Step;
}

// A frame within a pass.
void PassFrame(Show& s) {
  PaintTriangles(s);
  ++s.Step;
}

// Last frame of a pass out of the centre; after 20 passes the sweep turns inward.
void OutwardPassEnd(Show& s) {
  PaintTriangles(s);
  EndPass(s, kOutwardFirst, kPasses, 4);
}

// Last frame of a pass into the centre; after 20 passes the squares follow.
void InwardPassEnd(Show& s) {
  PaintTriangles(s);
  EndPass(s, kInwardFirst, kPasses, 5);
}

}  // namespace

void AddTriangleSweeps(StateTable& t) {
  for (std::uint16_t first : {kOutwardFirst, kInwardFirst}) {
    t.Set(first, PassStart);
    for (int step = first + 1; step < first + 5; ++step) t.Set(step, PassFrame);
  }
  t.Set(kOutwardFirst + 5, OutwardPassEnd);
  t.Set(kInwardFirst + 5, InwardPassEnd);
}

}  // namespace runline
