// Effects 12 and 13: a countdown whose digits burst into sparks, then bursts
// at places scattered along the sign.
#include <array>
#include <cstdint>

#include "effects/effects.h"
#include "matrix/blast.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"
#include "show/steps.h"

namespace runline {

namespace {

// Left column of each scattered square, in the order they burst. The bursts at
// 85 and 80 throw their right-hand sparks into the entry margin (up to 102).
constexpr std::array<std::uint8_t, 9> BlastSites = {60, 30, 85, 20, 70, 40, 25, 50, 80};

constexpr std::uint16_t kSites = BlastSites.size();

constexpr std::uint16_t kShowDigit = 51;
constexpr std::uint16_t kIgniteAtSite = 55;
constexpr std::uint16_t kDigits = 10;
constexpr std::uint16_t kDigitColumn = 46;  // the digit's five columns centre on 48
constexpr std::uint8_t kSquare = 28;        // rows 2 to 4

constexpr std::uint32_t kDigitMs = 500;            // a digit stands before it bursts
constexpr std::uint32_t kBeforePrintingMs = 1000;  // the dark sign after the last burst

// State 51: the next digit of the countdown stands in the middle for 500 ms.
void ShowDigit(Show& s) {
  SetTimerInterval(s, kDigitMs);
  ++s.Counter;
  s.GlyphChar = TextChar(s.CurrentText, s.Counter);
  s.GlyphColumn = kDigitColumn;
  s.Tick = 0;
  PutGlyph(s);
  DrawMatrix(s);
  ++s.Step;
}

// State 52: the digit gives way to the square at the centre.
void IgniteAtCentre(Show& s) {
  SetTimerInterval(s, kBlastFrameMs);
  IgniteBlast(s);
  ++s.Step;
}

// States 53 and 56: one frame of the burst every 40 ms; after the fifteenth,
// which is dark, the burst is over.
void BurstFrame(Show& s) {
  SetTimerInterval(s, kBlastFrameMs);
  BlastTick(s);
  if (s.BlastFrame != kBlastFrames) return;
  s.BlastFrame = 0;
  ++s.Step;
}

// State 54: after the tenth burst the scattered bursts follow; otherwise the next digit.
void CountDigit(Show& s) {
  if (s.Counter != kDigits) {
    s.Step = kShowDigit;
    return;
  }
  ++s.Step;
  s.Tick = 0;
  HighlightEffect(s, 12);
  s.Counter = 0;
}

// State 55: the square lights at the next site of the table.
void IgniteAtSite(Show& s) {
  SetTimerInterval(s, kBlastFrameMs);
  ClearMatrix(s);
  const std::uint8_t site = BlastSites.at(s.Counter);
  for (unsigned i = 0; i < 3; ++i) s.Columns[site + i] = kSquare;
  DrawMatrix(s);
  s.BlastLeft = static_cast<std::uint8_t>(site - 1);
  s.BlastRight = static_cast<std::uint8_t>(site + 2);
  ++s.Step;
}

// State 57: on to the next site; after the ninth the printing follows 1 s later.
void NextSite(Show& s) {
  ++s.Counter;
  if (s.Counter != kSites) {
    s.Step = kIgniteAtSite;
    return;
  }
  ++s.Step;
  s.Tick = 0;
  HighlightEffect(s, 13);
  s.CurrentText = PhraseOf(s, PhraseSlot::kPrinting);
  s.Counter = 0;
  SetTimerInterval(s, kBeforePrintingMs);
}

}  // namespace

void AddExplosions(StateTable& t) {
  t.Set(kShowDigit, ShowDigit);
  t.Set(52, IgniteAtCentre);
  t.Set(53, BurstFrame);
  t.Set(54, CountDigit);
  t.Set(kIgniteAtSite, IgniteAtSite);
  t.Set(56, BurstFrame);
  t.Set(57, NextSite);
}

}  // namespace runline
