// Effects 18 and 19: a ring grows, divides, bounces off the edges and off
// itself and explodes; then the final phrase stays on the sign.
#include <array>
#include <cstdint>
#include <span>

#include "effects/effects.h"
#include "matrix/blast.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"
#include "show/steps.h"

namespace runline {
namespace {

constexpr std::uint32_t kFrameMs = 60;
constexpr std::uint32_t kPauseMs = 2000;
constexpr std::uint32_t kIdleMs = 40;

// Column bytes, bit r = row r from the top: 8 row 3; 20 rows 2, 4; 28 rows 2-4;
// 34 rows 1, 5; 62 rows 1-5; 65 rows 0, 6.

// --- The ring grows and divides ---------------------------------------------

constexpr int kBallLeft = 40;  // frame columns 40..58
constexpr std::uint16_t kBallFrameCount = 9;
// The rings part over this many ticks, one column each, Tick counting down.
constexpr std::uint16_t kApartTicks = 39;

// clang-format off
constexpr std::array<std::array<std::uint8_t, 19>, kBallFrameCount> BallFrames = {{
    // columns 40 .. 58
    {0, 0, 0, 0, 0, 0, 0, 0, 28, 28, 28, 0, 0, 0, 0, 0, 0, 0, 0},              // a dot
    {0, 0, 0, 0, 0, 0, 0, 28, 34, 34, 34, 28, 0, 0, 0, 0, 0, 0, 0},            // a ring 5 wide
    {0, 0, 0, 0, 0, 0, 28, 34, 65, 65, 65, 34, 28, 0, 0, 0, 0, 0, 0},          // 7 wide
    {0, 0, 0, 0, 0, 28, 34, 65, 65, 65, 65, 65, 34, 28, 0, 0, 0, 0, 0},        // oval, 9 wide
    {0, 0, 0, 0, 28, 34, 65, 65, 65, 65, 65, 65, 65, 34, 28, 0, 0, 0, 0},      // oval, 11 wide
    {0, 0, 0, 28, 34, 65, 65, 65, 34, 34, 34, 65, 65, 65, 34, 28, 0, 0, 0},    // pinched
    {0, 0, 28, 34, 65, 65, 65, 34, 34, 20, 34, 34, 65, 65, 65, 34, 28, 0, 0},  // a waist
    {0, 28, 34, 65, 65, 65, 34, 34, 20, 20, 20, 34, 34, 65, 65, 65, 34, 28, 0},  // two lobes
    {28, 34, 65, 65, 65, 34, 34, 20, 8, 8, 8, 20, 34, 34, 65, 65, 65, 34, 28},   // two rings, a thread
}};
// clang-format on

// State 65: the next frame of the dot growing into a ring that divides.
void GrowAndDivide(Show& s) {
  if (s.Tick == 0) ClearMatrix(s);
  SetTimerInterval(s, kFrameMs);
  const auto& frame = BallFrames.at(s.Tick);
  for (std::size_t j = 0; j < frame.size(); ++j) s.Columns[kBallLeft + j] = frame[j];
  DrawMatrix(s);
  ++s.Tick;
  if (s.Tick == kBallFrameCount) AdvanceStep(s, kApartTicks);
}

// --- The rings move apart and back -----------------------------------------

// A ring 7 wide, with one blank column before it and two after it: a ring that
// moves by one column is written with the blank that erases the column it left.
constexpr std::array<std::uint8_t, 10> BallShape = {0, 28, 34, 65, 65, 65, 34, 28, 0, 0};
constexpr std::span<const std::uint8_t, 9> kRingThenBlanks{BallShape.data() + 1, 9};
constexpr std::span<const std::uint8_t, 9> kBlankRingBlank{BallShape.data(), 9};

void PutBytes(Show& s, int first, std::span<const std::uint8_t> bytes) {
  for (std::size_t j = 0; j < bytes.size(); ++j) s.Columns[static_cast<std::size_t>(first) + j] = bytes[j];
}

// State 66: the rings move apart to the edges; Tick counts down from 39.
void MoveApart(Show& s) {
  const int t = s.Tick;
  if (t == kApartTicks) ClearMatrix(s);
  PutBytes(s, t - 1, kRingThenBlanks);   // ring on t-1..t+5, moving left
  PutBytes(s, 89 - t, kBlankRingBlank);  // ring on 90-t..96-t, moving right
  DrawMatrix(s);
  --s.Tick;
  if (s.Tick == 0) AdvanceStep(s, 0);
}

constexpr std::uint16_t kBackTicks = 42;

// State 68: the rings move back to the middle until they share column 48.
void MoveBack(Show& s) {
  const int t = s.Tick;
  if (t == 0) ClearMatrix(s);
  PutBytes(s, t, kBlankRingBlank);       // ring on t+1..t+7, moving right
  PutBytes(s, 89 - t, kRingThenBlanks);  // ring on 89-t..95-t, moving left; written last
  DrawMatrix(s);
  ++s.Tick;
  if (s.Tick == kBackTicks) AdvanceStep(s, 0);
}

// --- Squashing --------------------------------------------------------------

constexpr std::array<std::uint8_t, 6> kRing6 = {28, 34, 65, 65, 34, 28};
constexpr std::array<std::uint8_t, 4> kOval4 = {62, 65, 65, 62};
constexpr std::array<std::uint8_t, 3> kOval3 = {62, 65, 62};

// Against the edges: the rings flatten to 3 columns and widen again.
constexpr std::array<std::span<const std::uint8_t>, 5> kEdgeSquash = {kRing6, kOval4, kOval3, kOval4, kRing6};
// Against each other: they meet between columns 47 and 48 and flatten.
constexpr std::array<std::span<const std::uint8_t>, 3> kMiddleSquash = {kRing6, kOval4, kOval3};

// State 67: both rings squash against their edge of the sign.
void SquashAtEdges(Show& s) {
  ClearMatrix(s);
  const auto ring = kEdgeSquash.at(s.Tick);
  const int width = static_cast<int>(ring.size());
  PutBytes(s, 0, ring);
  PutBytes(s, static_cast<int>(kVisibleColumns) - width, ring);
  DrawMatrix(s);
  ++s.Tick;
  if (s.Tick == kEdgeSquash.size()) AdvanceStep(s, 0);
}

// State 69: the rings squash against each other in the middle.
void SquashTogether(Show& s) {
  ClearMatrix(s);
  const auto ring = kMiddleSquash.at(s.Tick);
  const int width = static_cast<int>(ring.size());
  PutBytes(s, 48 - width, ring);
  PutBytes(s, 48, ring);
  DrawMatrix(s);
  ++s.Tick;
  if (s.Tick == kMiddleSquash.size()) AdvanceStep(s, 0);
}

// --- Collapse and explosion -------------------------------------------------

// State 70: the rings collapse into a dot in the middle.
void Collapse(Show& s) {
  SetTimerInterval(s, kBlastFrameMs);
  IgniteBlast(s);
  ++s.Step;
}

// State 71: the dot explodes, one blast frame per tick.
void Explode(Show& s) {
  SetTimerInterval(s, kBlastFrameMs);
  BlastTick(s);
  if (s.BlastFrame == kBlastFrames) {
    HighlightEffect(s, 18);
    s.BlastFrame = 0;
    SetTimerInterval(s, kPauseMs);
    ++s.Step;
  }
}

// State 72: the final phrase comes onto the dark sign and stays; the show is over.
void HangPhrase(Show& s) {
  SetTimerInterval(s, kIdleMs);
  s.CurrentText = PhraseOf(s, PhraseSlot::kHanging);
  PlaceText(s);
  DrawMatrix(s);
  ++s.Step;
}

}  // namespace

void AddAnimation(StateTable& t) {
  t.Set(65, GrowAndDivide);
  t.Set(66, MoveApart);
  t.Set(67, SquashAtEdges);
  t.Set(68, MoveBack);
  t.Set(69, SquashTogether);
  t.Set(70, Collapse);
  t.Set(71, Explode);
  t.Set(72, HangPhrase);
}

}  // namespace runline
