// What every state body does on its way through the show: move the
// highlight on and step to the next state.
#pragma once

#include <cstdint>

#include "show/show.h"

namespace runline {

// Moves the highlight from the label of effect k to that of effect k + 1.
inline void HighlightEffect(Show& s, int k) {
  s.host.SetLabelBackground(k, SysColor::clBtnFace);
  s.host.SetLabelTextColor(k, SysColor::clWindowText);
  s.host.SetLabelBackground(k + 1, SysColor::clHighlight);
  s.host.SetLabelTextColor(k + 1, SysColor::clWindow);
}

// On to the next state with Tick = v and Counter = 0.
inline void AdvanceStep(Show& s, std::uint16_t v) {
  ++s.Step;
  s.Tick = v;
  s.Counter = 0;
}

}  // namespace runline
