#include "effects/effects.h"

namespace runline {

void AddUnfoldingAndTracing(StateTable& /*t*/) {}

}  // namespace runline
