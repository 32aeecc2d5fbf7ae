#include "effects/effects.h"

namespace runline {

void AddPrintingAndInversion(StateTable& /*t*/) {}

}  // namespace runline
