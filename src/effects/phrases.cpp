#include "effects/effects.h"

namespace runline {

void AddPhrases(StateTable& /*t*/) {}

}  // namespace runline
