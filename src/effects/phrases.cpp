// Effects 9 to 11: a phrase that runs in letter by letter, a phrase that falls
// in and sinks out row by row, and a phrase wiped away from both ends.
#include <cstdint>

#include "effects/effects.h"
#include "matrix/blast.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"
#include "show/steps.h"

namespace runline {

namespace {

constexpr Phrase kCountdownDigits = ToCp1251("9876543210");

constexpr std::uint16_t kCellWidth = 6;         // five glyph columns and a gap
constexpr std::uint16_t kMarginColumn = 96;     // first column right of the sign
constexpr int kArrivalBase = 102;               // character k travels 102 - 6k columns
constexpr std::uint16_t kRunningInLength = 16;  // characters that come to stand
constexpr std::uint16_t kDropsIn = 7;           // rows a phrase needs to stand whole
constexpr std::uint16_t kDropsOut = 8;          // 7 to sink out and one more dark frame
constexpr std::uint16_t kWipePairs = 49;        // column pairs 0/96 .. 48/48

constexpr std::uint32_t kRunInMs = 5;               // the travelling character moves a column per 5 ms
constexpr std::uint32_t kDropMs = 100;              // a phrase falls or sinks a row per 100 ms
constexpr std::uint32_t kWipeMs = 10;               // a column pair goes dark per 10 ms
constexpr std::uint32_t kStandMs = 2000;            // a phrase, or the dark sign, stands for 2 s
constexpr std::uint32_t kBeforeCountdownMs = 1000;  // the dark sign after the wipes meet

// State 47: the travelling character moves one column left past the standing
// ones; when it reaches its slot the next one waits in the margin.
void RunInPhrase(Show& s) {
  SetTimerInterval(s, kRunInMs);
  ScrollLeftFrom(s, static_cast<std::uint16_t>(kCellWidth * (s.Counter - 1)));
  DrawMatrix(s);
  ++s.Tick;
  if (s.Tick != kArrivalBase - kCellWidth * s.Counter) return;
  ++s.Counter;
  s.GlyphChar = TextChar(s.CurrentText, s.Counter);
  s.GlyphColumn = kMarginColumn;
  s.Tick = 0;
  PutGlyph(s);
  if (s.Counter != kRunningInLength + 1) return;
  // The complete phrase is not held: the sign goes dark and the falling
  // phrase waits above it, one drop already made so its bottom row enters first.
  ++s.Step;
  s.Tick = 0;
  HighlightEffect(s, 9);
  ClearMatrix(s);
  s.CurrentText = PhraseOf(s, PhraseSlot::kFalling);
  StageText(s);
  DropRow(s);
  SetTimerInterval(s, kStandMs);
  s.Tick = 0;
}

// One row of the falling phrase drops into view every 100 ms.
void DropOneRow(Show& s) {
  SetTimerInterval(s, kDropMs);
  DropRow(s);
  DrawMatrix(s);
  ++s.Tick;
}

// State 48: the phrase falls in from above until it stands whole, then stays 2 s.
void PhraseFallsIn(Show& s) {
  DropOneRow(s);
  if (s.Tick != kDropsIn) return;
  ++s.Step;
  SetTimerInterval(s, kStandMs);
  s.Tick = 0;
}

// State 49: the phrase sinks out through the bottom edge; then the compressed
// phrase stands on the sign for 2 s.
void PhraseSinksOut(Show& s) {
  DropOneRow(s);
  if (s.Tick != kDropsOut) return;
  ++s.Step;
  s.Tick = 0;
  HighlightEffect(s, 10);
  ClearMatrix(s);
  s.CurrentText = PhraseOf(s, PhraseSlot::kCompressed);
  PlaceText(s);
  DrawMatrix(s);
  SetTimerInterval(s, kStandMs);
  s.Tick = 0;
}

// State 50: one column from each end goes dark every 10 ms until the wipes
// meet in the middle; then the countdown is readied for 1 s later.
void WipeFromBothEnds(Show& s) {
  SetTimerInterval(s, kWipeMs);
  s.Columns[s.Tick] = 0;
  s.Columns[kMarginColumn - s.Tick] = 0;  // the first wipe from the right lands in the margin
  DrawMatrix(s);
  ++s.Tick;
  if (s.Tick != kWipePairs) return;
  ++s.Step;
  s.Tick = 0;
  HighlightEffect(s, 11);
  s.CurrentText = kCountdownDigits.view();
  s.Counter = 0;
  s.BlastFrame = 0;
  SetTimerInterval(s, kBeforeCountdownMs);
}

}  // namespace

void AddPhrases(StateTable& t) {
  t.Set(47, RunInPhrase);
  t.Set(48, PhraseFallsIn);
  t.Set(49, PhraseSinksOut);
  t.Set(50, WipeFromBothEnds);
}

}  // namespace runline
