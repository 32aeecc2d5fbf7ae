#include "effects/effects.h"

namespace runline {

void AddScrollingLine(StateTable& /*t*/) {}

}  // namespace runline
