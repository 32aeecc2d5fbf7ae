#include "matrix/blast.h"

#include "matrix/matrix.h"

namespace runline {

namespace {
// A front column past the entry margin has left the sign: a front that wraps
// below column 0 or runs beyond 109 must not land in the staging plane.
void PutFrontColumn(Sign& s, unsigned column, std::uint8_t byte) {
  if (column < kMarginEnd) s.Columns[column] = byte;
}
}  // namespace

void DropRow(Sign& s) {
  for (std::size_t i = 0; i < 100; ++i) {
    const std::uint8_t c = s.Columns[i];
    const std::uint8_t st = s.Columns[kStagingBase + i];
    s.Columns[i] = static_cast<std::uint8_t>(((c << 1) | (st >> 7)) & 127);
    s.Columns[kStagingBase + i] = static_cast<std::uint8_t>((st << 1) & 255);
  }
}

void BlastStep(Sign& s) {
  ClearMatrix(s);
  PutFrontColumn(s, s.BlastLeft, s.BlastOuter);
  PutFrontColumn(s, s.BlastLeft + 1u, s.BlastInner);
  PutFrontColumn(s, s.BlastRight, s.BlastInner);
  PutFrontColumn(s, s.BlastRight + 1u, s.BlastOuter);
  DrawMatrix(s);
  --s.BlastLeft;
  ++s.BlastRight;
}

void IgniteBlast(Sign& s) {
  ClearMatrix(s);
  s.Columns[47] = 28;
  s.Columns[48] = 28;
  s.Columns[49] = 28;
  DrawMatrix(s);
  s.BlastLeft = 46;
  s.BlastRight = 49;
}

void BlastTick(Sign& s) {
  s.BlastOuter = BlastPatterns[0].at(s.BlastFrame);
  s.BlastInner = BlastPatterns[1].at(s.BlastFrame);
  BlastStep(s);
  ++s.BlastFrame;
}

}  // namespace runline
