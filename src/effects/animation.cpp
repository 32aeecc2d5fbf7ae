#include "effects/effects.h"

namespace runline {

void AddAnimation(StateTable& /*t*/) {}

}  // namespace runline
