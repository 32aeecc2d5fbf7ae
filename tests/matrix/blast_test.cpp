// Row drop and the blast.
#include <gtest/gtest.h>

#include "app/virtual_clock.h"
#include "matrix/blast.h"

namespace runline {
namespace {

}  // namespace
}  // namespace runline
