#include "effects/effects.h"

namespace runline {

void AddRunningCubes(StateTable& /*t*/) {}

}  // namespace runline
