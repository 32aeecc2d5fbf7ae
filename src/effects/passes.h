// The end of a pass for the effects that loop a run of one-frame states and
// count their passes in Tick.
#pragma once

#include <cstdint>

#include "app/sequencer.h"

namespace runline {

// Counts the pass just drawn. Back to `first` for another pass or, after the
// last of `passes`, on to the next state with the highlight moved on from
// `effect`. True when the effect has ended.
inline bool EndPass(Show& s, std::uint16_t first, std::uint16_t passes, int effect) {
  ++s.Tick;
  if (s.Tick != passes) {
    s.Step = first;
    return false;
  }
  ++s.Step;
  s.Tick = 0;
  HighlightEffect(s, effect);
  return true;
}

}  // namespace runline
