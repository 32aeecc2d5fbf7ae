// The effects that loop a run of one-frame states (triangles, squares, wave,
// cubes): every state shows its frame and moves on; the last one counts the
// pass in Tick and goes back to the first, or after the last pass on to the
// next effect.
#pragma once

#include <cstdint>

#include "show/steps.h"

namespace runline {

struct PassLoop {
  std::uint16_t first;                // the state whose frame starts a pass
  std::uint16_t last;                 // the state whose frame ends it
  std::uint16_t passes;               // counted in Tick
  int effect;                         // its label; the next one lights after the last pass
  std::uint32_t intervalMs;           // the pace of the frames, set at the start of every pass
  StateBody paint;                    // shows the frame of state Step
  StateBody paintFirst = nullptr;     // the first frame, where `paint` does not draw it
  StateBody afterLastPass = nullptr;  // readies what follows the last pass
};

// The frame that starts a pass, at the loop's pace.
template <const PassLoop& L>
void PassStart(Show& s) {
  SetTimerInterval(s, L.intervalMs);
  if constexpr (L.paintFirst != nullptr) {
    L.paintFirst(s);
  } else {
    L.paint(s);
  }
  ++s.Step;
}

// A frame within a pass.
template <const PassLoop& L>
void PassFrame(Show& s) {
  L.paint(s);
  ++s.Step;
}

// The frame that ends a pass: back to the first state for another pass or,
// after the last, on to the next state with the highlight moved on.
template <const PassLoop& L>
void PassEnd(Show& s) {
  L.paint(s);
  ++s.Tick;
  if (s.Tick != L.passes) {
    s.Step = L.first;
    return;
  }
  ++s.Step;
  s.Tick = 0;
  HighlightEffect(s, L.effect);
  if constexpr (L.afterLastPass != nullptr) L.afterLastPass(s);
}

// Gives the states first..last of the loop their bodies.
template <const PassLoop& L>
void AddPassLoop(StateTable& t) {
  static_assert(L.first < L.last && L.passes > 0);
  t.Set(L.first, PassStart<L>);
  for (int step = L.first + 1; step < L.last; ++step) t.Set(step, PassFrame<L>);
  t.Set(L.last, PassEnd<L>);
}

}  // namespace runline
