#include "effects/effects.h"

namespace runline {

void AddExplosions(StateTable& /*t*/) {}

}  // namespace runline
