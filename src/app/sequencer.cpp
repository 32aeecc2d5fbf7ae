#include "app/sequencer.h"

#include <exception>

#include "effects/effects.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

template <typename Handler>
void Guarded(Show& s, Handler handler) {
  try {
    handler(s);
  } catch (const std::exception& e) {
    s.host.ShowException(e.what());
  }
}
}  // namespace

// The running line that a press starts moves one column every 20 ms.
constexpr std::uint32_t kRunningLineMs = 20;

void Button2Click(Show& s) {
  s.host.SetLabelBackground(1, SysColor::clHighlight);
  s.host.SetLabelTextColor(1, SysColor::clWindow);
  s.Running = 1;
  s.Step = 1;
  s.Tick = 0;
  SetTimerInterval(s, kRunningLineMs);
  EnableTimer(s);
  ClearMatrix(s);
  // A press can come while a burst has left bytes in the entry margin; the
  // running line scrolls the margin into view, so every show starts from a
  // clean one.
  for (std::size_t i = kVisibleColumns; i < kMarginEnd; ++i) s.Columns[i] = 0;
  s.CurrentText = PhraseOf(s, PhraseSlot::kRunningLine);
  s.Counter = 1;
  s.GlyphChar = TextChar(s.CurrentText, s.Counter);
  s.GlyphColumn = kVisibleColumns;  // the first glyph enters in the margin
  PutGlyph(s);
  DrawMatrix(s);
}

void Timer1Timer(Show& s) {
  if (s.Running != 1) return;
  if (s.Step == 0 || s.Step > kLastState) return;
  const StateTable& table = s.states ? *s.states : ShowStates();
  if (StateBody body = table.bodies[s.Step]) body(s);
}

void HandleClick(Show& s) { Guarded(s, Button2Click); }

void HandleTimer(Show& s) { Guarded(s, Timer1Timer); }

}  // namespace runline
