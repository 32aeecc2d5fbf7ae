// The sequencer: the two handlers that drive the show. The bodies they run
// are the effects' (effects/effects.h); what the bodies share is in show/steps.h.
#pragma once

#include "show/show.h"

namespace runline {

// The start button: starts the show anew from effect 1.
void Button2Click(Show& s);
// One timer tick: runs the body of state Step while the show plays.
void Timer1Timer(Show& s);

// The handlers as the hosts call them: an exception ends the handler where it
// was raised, its message goes to the host, and the show keeps running.
void HandleClick(Show& s);
void HandleTimer(Show& s);

}  // namespace runline
