// Effect 8: a chain of small blocks circulating counter-clockwise along the
// border of the sign; its end prepares the running-in phrase.
#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/effects.h"
#include "effects/passes.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

constexpr std::uint16_t kFirst = 42;
constexpr std::uint16_t kPasses = 30;
constexpr std::uint32_t kColumnMs = 40;  // the chain moves one column or row per 40 ms

// Belt bytes: 7 = upper block (rows 0..2), 112 = lower block (rows 4..6),
// 119 = both. End strips: bars two rows high, down on the left, up on the right.
struct CubeFrame {
  std::uint8_t leftEnd;              // columns 0..2
  std::array<std::uint8_t, 5> belt;  // columns 3 + 5g + 0..4, g = 0..17
  std::uint8_t rightEnd;             // columns 93..95
};

// One frame per state, 42 to 46.
constexpr std::array<CubeFrame, 5> kCubeFrames = {{
    {99, {112, 112, 0, 7, 7}, 99},  // 42
    {70, {0, 112, 119, 7, 0}, 49},  // 43
    {12, {0, 7, 119, 112, 0}, 24},  // 44
    {24, {7, 7, 0, 112, 112}, 12},  // 45
    {49, {119, 0, 0, 0, 119}, 70},  // 46
}};

constexpr std::size_t kBeltStart = 3;
constexpr std::size_t kBeltEnd = 93;
constexpr std::uint16_t kMarginColumn = 96;

// Shows the end strips and the belt of the current state.
void PaintCubes(Show& s) {
  const CubeFrame& f = kCubeFrames.at(s.Step - kFirst);
  for (std::size_t i = 0; i < kBeltStart; ++i) {
    s.Columns[i] = f.leftEnd;
    s.Columns[kBeltEnd + i] = f.rightEnd;
  }
  for (std::size_t group = kBeltStart; group < kBeltEnd; group += f.belt.size()) {
    for (std::size_t j = 0; j < f.belt.size(); ++j) s.Columns[group + j] = f.belt[j];
  }
  DrawMatrix(s);
}

// After the last pass the sign goes dark and the first letter of the
// running-in phrase waits beyond its right edge.
void ReadyRunningIn(Show& s) {
  ClearMatrix(s);
  s.CurrentText = PhraseOf(s, PhraseSlot::kRunningIn);
  s.Counter = 1;
  s.GlyphChar = TextChar(s.CurrentText, s.Counter);
  s.GlyphColumn = kMarginColumn;
  s.Tick = 0;
  PutGlyph(s);
}

// States 42 to 46: the chain goes round 30 times; then the running-in phrase.
constexpr PassLoop kChain{.first = kFirst,
                          .last = kFirst + 4,
                          .passes = kPasses,
                          .effect = 8,
                          .intervalMs = kColumnMs,
                          .paint = PaintCubes,
                          .afterLastPass = ReadyRunningIn};

}  // namespace

void AddRunningCubes(StateTable& t) { AddPassLoop<kChain>(t); }

}  // namespace runline
