// Effects 14 and 15: a phrase printed letter by letter, then a second phrase
// wiped on, turned into its negative and wiped off again.
#include <cstdint>

#include "effects/effects.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"
#include "show/steps.h"

namespace runline {
namespace {

constexpr std::uint16_t kPrintedLetters = 16;
// The sweeps run over columns 0..96: the last one is the first margin column,
// never seen, so the 97th tick of a sweep changes nothing on the sign.
constexpr std::uint16_t kSweepTicks = 97;
constexpr std::uint16_t kSweepLast = kSweepTicks - 1;

constexpr std::uint32_t kPrintMs = 300;
constexpr std::uint32_t kSweepMs = 5;
constexpr std::uint32_t kBeforeWipeMs = 1000;
constexpr std::uint32_t kPauseMs = 2000;

// State 58: the next letter of the phrase appears in its slot, left to right.
void PrintLetter(Show& s) {
  SetTimerInterval(s, kPrintMs);
  ++s.Counter;
  s.GlyphChar = TextChar(s.CurrentText, s.Counter);
  s.GlyphColumn = static_cast<std::uint16_t>((s.Counter - 1) * 6);
  PutGlyph(s);
  DrawMatrix(s);
  if (s.Counter == kPrintedLetters) {
    AdvanceStep(s, 0);
    s.CurrentText = PhraseOf(s, PhraseSlot::kInversion);
    StageText(s);
    HighlightEffect(s, 14);
    SetTimerInterval(s, kBeforeWipeMs);
  }
}

// State 59: the staged phrase is wiped onto the dark sign, one column per tick from the left.
void WipeOn(Show& s) {
  if (s.Tick == 0) ClearMatrix(s);
  SetTimerInterval(s, kSweepMs);
  s.Columns[s.Tick] = s.Columns[kStagingBase + s.Tick];
  ++s.Tick;
  DrawMatrix(s);
  if (s.Tick == kSweepTicks) {
    AdvanceStep(s, 0);
    SetTimerInterval(s, kPauseMs);
  }
}

// State 60: the sign turns into its negative, one column per tick from the right.
void Invert(Show& s) {
  SetTimerInterval(s, kSweepMs);
  const std::uint16_t column = kSweepLast - s.Tick;
  s.Columns[column] = static_cast<std::uint8_t>(~s.Columns[column]);
  ++s.Tick;
  DrawMatrix(s);
  if (s.Tick == kSweepTicks) {
    AdvanceStep(s, 0);
    SetTimerInterval(s, kPauseMs);
  }
}

// State 61: the sign is wiped dark, one column per tick from the left.
void WipeOff(Show& s) {
  SetTimerInterval(s, kSweepMs);
  s.Columns[s.Tick] = 0;
  ++s.Tick;
  DrawMatrix(s);
  if (s.Tick == kSweepTicks) {
    HighlightEffect(s, 15);
    s.CurrentText = PhraseOf(s, PhraseSlot::kUnfolding);
    StageText(s);
    AdvanceStep(s, 0);
    SetTimerInterval(s, kPauseMs);
  }
}

}  // namespace

void AddPrintingAndInversion(StateTable& t) {
  t.Set(58, PrintLetter);
  t.Set(59, WipeOn);
  t.Set(60, Invert);
  t.Set(61, WipeOff);
}

}  // namespace runline
