// Effects 16 and 17: two phrases unfold from the middle of the sign behind
// arrow heads, then a word is traced onto the dark sign LED by LED.
#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/effects.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"
#include "show/steps.h"

namespace runline {
namespace {

constexpr std::uint32_t kStepMs = 15;
constexpr std::uint32_t kPauseMs = 2000;

// --- Unfolding --------------------------------------------------------------

// The fronts start between columns 47 and 48 and reach the edges after 48 steps.
constexpr int kLeftFront = 47;
constexpr int kRightFront = 48;
constexpr std::uint16_t kUnfoldSteps = 48;

// A solid triangle pointing outward, from the column next to the front outward:
// rows 0-6, 1-5, 2-4, then the tip on row 3.
constexpr std::array<std::uint8_t, 4> kArrowHead = {127, 62, 28, 8};

// One step of a pass: each front uncovers its next staged column, and the arrow
// heads are pushed one column further out. True when the pass is complete.
bool UnfoldStep(Show& s) {
  const int t = s.Tick;
  if (t == 0) ClearMatrix(s);
  SetTimerInterval(s, kStepMs);
  s.Columns[kRightFront + t] = s.Columns[kStagingBase + kRightFront + t];
  s.Columns[kLeftFront - t] = s.Columns[kStagingBase + kLeftFront - t];
  // The right head slides off into the entry margin (at most column 99).
  for (int k = 0; k < 4; ++k) s.Columns[kRightFront + 1 + t + k] = kArrowHead[k];
  // The left head slides off the left edge: its columns below 0 are not written.
  for (int k = 0; k < 4; ++k) {
    const int column = kLeftFront - 1 - t - k;
    if (column >= 0) s.Columns[column] = kArrowHead[k];
  }
  ++s.Tick;
  DrawMatrix(s);
  return s.Tick == kUnfoldSteps;
}

// State 62: " Разворачивание " opens out from the middle.
void UnfoldFirstPhrase(Show& s) {
  if (!UnfoldStep(s)) return;
  s.CurrentText = PhraseOf(s, PhraseSlot::kUnfoldingSecond);
  StageText(s);
  AdvanceStep(s, 0);
  SetTimerInterval(s, kPauseMs);
}

// State 63: "фразы" opens out from the middle the same way.
void UnfoldSecondPhrase(Show& s) {
  if (!UnfoldStep(s)) return;
  HighlightEffect(s, 16);
  AdvanceStep(s, 0);
  SetTimerInterval(s, kPauseMs);
}

// --- Tracing ----------------------------------------------------------------

struct TracePoint {
  std::uint8_t column;
  std::uint8_t row;  // 0 = top
};

constexpr std::size_t kTracePoints = 189;

// The word "Вырисовывание", point by point in drawing order, as {column, row}.
// clang-format off
constexpr std::array<TracePoint, kTracePoints> kTrace = {{
    // В: points 0..19
    {12, 0}, {12, 1}, {12, 2}, {12, 3}, {12, 4}, {12, 5}, {12, 6}, {13, 0}, {14, 0}, {15, 0}, {16, 1},
    {16, 2}, {15, 3}, {14, 3}, {13, 3}, {16, 4}, {16, 5}, {15, 6}, {14, 6}, {13, 6},
    // ы: points 20..37
    {18, 1}, {18, 2}, {18, 3}, {18, 4}, {18, 5}, {18, 6}, {19, 3}, {20, 3}, {21, 4}, {21, 5}, {20, 6},
    {19, 6}, {22, 1}, {22, 2}, {22, 3}, {22, 4}, {22, 5}, {22, 6},
    // р: points 38..49
    {24, 1}, {24, 2}, {24, 3}, {24, 4}, {24, 5}, {24, 6}, {25, 1}, {26, 1}, {27, 2}, {27, 3}, {26, 4},
    {25, 4},
    // и: points 50..63
    {30, 1}, {30, 2}, {30, 3}, {30, 4}, {30, 5}, {30, 6}, {31, 4}, {32, 3}, {33, 1}, {33, 2}, {33, 3},
    {33, 4}, {33, 5}, {33, 6},
    // с: points 64..73
    {39, 2}, {38, 1}, {37, 1}, {36, 2}, {36, 3}, {36, 4}, {36, 5}, {37, 6}, {38, 6}, {39, 5},
    // о: points 74..85
    {45, 2}, {44, 1}, {43, 1}, {42, 2}, {42, 3}, {42, 4}, {42, 5}, {43, 6}, {44, 6}, {45, 5}, {45, 4},
    {45, 3},
    // в: points 86..99
    {48, 1}, {48, 2}, {48, 3}, {48, 4}, {48, 5}, {48, 6}, {49, 1}, {50, 2}, {49, 3}, {50, 3}, {51, 4},
    {51, 5}, {50, 6}, {49, 6},
    // ы: points 100..117
    {54, 1}, {54, 2}, {54, 3}, {54, 4}, {54, 5}, {54, 6}, {55, 3}, {56, 3}, {57, 4}, {57, 5}, {56, 6},
    {55, 6}, {58, 1}, {58, 2}, {58, 3}, {58, 4}, {58, 5}, {58, 6},
    // в: points 118..131
    {60, 1}, {60, 2}, {60, 3}, {60, 4}, {60, 5}, {60, 6}, {61, 1}, {62, 2}, {61, 3}, {62, 3}, {63, 4},
    {63, 5}, {62, 6}, {61, 6},
    // а: points 132..145
    {66, 6}, {66, 5}, {66, 4}, {66, 3}, {66, 2}, {67, 1}, {68, 1}, {69, 2}, {69, 3}, {69, 4}, {69, 5},
    {69, 6}, {67, 4}, {68, 4},
    // н: points 146..159
    {72, 1}, {72, 2}, {72, 3}, {72, 4}, {72, 5}, {72, 6}, {75, 1}, {75, 2}, {75, 3}, {75, 4}, {75, 5},
    {75, 6}, {73, 4}, {74, 4},
    // и: points 160..173
    {78, 1}, {78, 2}, {78, 3}, {78, 4}, {78, 5}, {78, 6}, {79, 4}, {80, 3}, {81, 1}, {81, 2}, {81, 3},
    {81, 4}, {81, 5}, {81, 6},
    // е: points 174..188
    {84, 1}, {84, 2}, {84, 3}, {84, 4}, {84, 5}, {84, 6}, {85, 1}, {86, 1}, {87, 1}, {85, 3}, {86, 3},
    {87, 3}, {85, 6}, {86, 6}, {87, 6},
}};
// clang-format on

consteval std::array<std::uint8_t, kTracePoints> TraceColumnsOf(
    const std::array<TracePoint, kTracePoints>& p) {
  std::array<std::uint8_t, kTracePoints> out{};
  for (std::size_t i = 0; i < kTracePoints; ++i) out[i] = p[i].column;
  return out;
}

consteval std::array<std::uint8_t, kTracePoints> TraceBitsOf(const std::array<TracePoint, kTracePoints>& p) {
  std::array<std::uint8_t, kTracePoints> out{};
  for (std::size_t i = 0; i < kTracePoints; ++i) out[i] = static_cast<std::uint8_t>(1u << p[i].row);
  return out;
}

// Every point lies on the word's columns and rows and is drawn exactly once.
consteval bool TraceIsSound(const std::array<TracePoint, kTracePoints>& p) {
  for (std::size_t i = 0; i < kTracePoints; ++i) {
    if (p[i].column < 12 || p[i].column > 87 || p[i].row > 6) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (p[j].column == p[i].column && p[j].row == p[i].row) return false;
    }
  }
  return true;
}
static_assert(TraceIsSound(kTrace));

// Read in parallel by the point number: the column, and the LED's bit in it.
constexpr std::array<std::uint8_t, kTracePoints> TraceColumns = TraceColumnsOf(kTrace);
constexpr std::array<std::uint8_t, kTracePoints> TraceBits = TraceBitsOf(kTrace);

// State 64: the next LED of the word lights up.
void TracePointOn(Show& s) {
  if (s.Tick == 0) ClearMatrix(s);
  SetTimerInterval(s, kStepMs);
  const std::uint8_t column = TraceColumns.at(s.Tick);
  s.Columns[column] = static_cast<std::uint8_t>(s.Columns[column] | TraceBits.at(s.Tick));
  DrawMatrix(s);
  ++s.Tick;
  if (s.Tick == kTracePoints) {
    HighlightEffect(s, 17);
    AdvanceStep(s, 0);
    SetTimerInterval(s, kPauseMs);
  }
}

}  // namespace

void AddUnfoldingAndTracing(StateTable& t) {
  t.Set(62, UnfoldFirstPhrase);
  t.Set(63, UnfoldSecondPhrase);
  t.Set(64, TracePointOn);
}

}  // namespace runline
