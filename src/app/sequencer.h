// The sequencer: the two handlers that drive the show and the operations the
// state bodies share.
#pragma once

#include <cstdint>

#include "app/show.h"

namespace runline {

// The built-in show: the bodies of states 1..72 contributed by the effect files.
const StateTable& ShowStates();

// Moves the highlight from the label of effect k to that of effect k + 1.
void HighlightEffect(Show& s, int k);
// On to the next state with Tick = v and Counter = 0.
void AdvanceStep(Show& s, std::uint16_t v);

// The start button: starts the show anew from effect 1.
void Button2Click(Show& s);
// One timer tick: runs the body of state Step while the show plays.
void Timer1Timer(Show& s);

// The handlers as the hosts call them: an exception ends the handler where it
// was raised, its message goes to the host, and the show keeps running.
void HandleClick(Show& s);
void HandleTimer(Show& s);

}  // namespace runline
