// Effects 1 to 3: the running line, its pause and run-out, and the phrase
// whose letters rise away.
#include <cstddef>
#include <cstdint>

#include "effects/effects.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"
#include "show/steps.h"

namespace runline {

namespace {

constexpr std::uint16_t kRisingLength = 17;       // characters of the rising phrase
constexpr std::uint16_t kRunOutSpaces = 17;       // 102 blank columns push the line off
constexpr std::uint16_t kTicksPerCharacter = 6;   // five glyph columns and a gap
constexpr std::uint16_t kTicksPerRisingCell = 7;  // seven rows to leave through the top
constexpr std::uint16_t kCellWidth = 6;
constexpr std::uint16_t kMarginColumn = 96;  // first column right of the sign
constexpr std::uint8_t kSpace = 32;

constexpr std::uint32_t kScrollMs = 20;   // the lines move one column per 20 ms
constexpr std::uint32_t kPauseMs = 2000;  // a line that stops stands for 2 s
constexpr std::uint32_t kRiseMs = 40;     // a letter cell rises one row per 40 ms

// Moves the sign one column to the left and shows it; true on every sixth
// tick, when the margin wants its next character.
bool ScrollOneColumn(Show& s) {
  ScrollLeft(s);
  DrawMatrix(s);
  ++s.Tick;
  return s.Tick == kTicksPerCharacter;
}

// Writes a character into the entry margin, from where the next ticks scroll it in.
void FeedMargin(Show& s, std::uint8_t character) {
  s.GlyphChar = character;
  s.GlyphColumn = kMarginColumn;
  s.Tick = 0;
  PutGlyph(s);
}

// State 1: the running line enters from the right edge, one column per tick.
void RunningLine(Show& s) {
  if (!ScrollOneColumn(s)) return;
  ++s.Counter;
  FeedMargin(s, TextChar(s.CurrentText, s.Counter));
  // The last character of the running line's phrase has entered the margin.
  if (s.Counter == PhraseOf(s, PhraseSlot::kRunningLine).size()) ++s.Step;
}

// State 2: the line stands still for two seconds.
void Pause(Show& s) {
  HighlightEffect(s, 1);
  SetTimerInterval(s, kPauseMs);
  s.Counter = 0;
  s.GlyphColumn = kMarginColumn;
  s.GlyphChar = kSpace;
  PutGlyph(s);
  ++s.Step;
}

// State 3: the line runs on until it has left the sign.
void RunOut(Show& s) {
  SetTimerInterval(s, kScrollMs);
  if (!ScrollOneColumn(s)) return;
  ++s.Counter;
  FeedMargin(s, kSpace);
  if (s.Counter != kRunOutSpaces) return;
  s.CurrentText = PhraseOf(s, PhraseSlot::kRising);
  s.Counter = 0;
  HighlightEffect(s, 2);
  ++s.Step;
}

// State 4: the rising phrase runs in and stops when it fills the sign.
void RisingPhraseRunsIn(Show& s) {
  SetTimerInterval(s, kScrollMs);
  if (!ScrollOneColumn(s)) return;
  ++s.Counter;
  FeedMargin(s, TextChar(s.CurrentText, s.Counter));
  if (s.Counter != kRisingLength) return;
  SetTimerInterval(s, kPauseMs);
  s.Tick = 0;
  s.Counter = 0;
  ++s.Step;
}

// State 5: one letter cell after another, from the left, rises out through the top.
void LettersRise(Show& s) {
  SetTimerInterval(s, kRiseMs);
  const std::size_t cell = std::size_t{kCellWidth} * s.Counter;
  for (std::size_t j = 0; j < kCellWidth; ++j) s.Columns[cell + j] = s.Columns[cell + j] >> 1;
  DrawMatrix(s);
  ++s.Tick;
  if (s.Tick != kTicksPerRisingCell) return;
  s.Tick = 0;
  ++s.Counter;
  if (s.Counter != kRisingLength) return;
  s.Tick = 0;
  s.Counter = 0;
  HighlightEffect(s, 3);
  ++s.Step;
}

}  // namespace

void AddScrollingLine(StateTable& t) {
  t.Set(1, RunningLine);
  t.Set(2, Pause);
  t.Set(3, RunOut);
  t.Set(4, RisingPhraseRunsIn);
  t.Set(5, LettersRise);
}

}  // namespace runline
