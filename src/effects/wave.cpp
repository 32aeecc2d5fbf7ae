#include "effects/effects.h"

namespace runline {

void AddWave(StateTable& /*t*/) {}

}  // namespace runline
