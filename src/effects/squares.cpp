#include "effects/effects.h"

namespace runline {

void AddBlinkingSquares(StateTable& /*t*/) {}

}  // namespace runline
