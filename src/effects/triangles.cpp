#include "effects/effects.h"

namespace runline {

void AddTriangleSweeps(StateTable& /*t*/) {}

}  // namespace runline
