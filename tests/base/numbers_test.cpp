/*
 * Runs WholeNumberIn over a table of texts and bounds: only plain decimal digits whose value lies
 * within min..max give a number, and leading zeros are allowed ("007" gives 7), while signs,
 * spaces, fractions, hex, empty text and values past int64 give nothing.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace runline {
namespace {

TEST(WholeNumberIn, TakesDigitsWithinTheRangeOnly) {
  struct Case {
    const char* text;
    std::int64_t min, max;
    std::optional<std::int64_t> expected;
  } const cases[] = {
      {"0", 0, 10, 0},   {"10", 0, 10, 10},   {"007", 1, 99, 7},
      {"11", 0, 10, {}}, {"0", 1, 99, {}},    {"", 0, 10, {}},
      {"-1", -5, 5, {}}, {"-0", 0, 5, {}},    {"+1", 0, 5, {}},
      {" 1", 0, 5, {}},  {"1 ", 0, 5, {}},    {"1a", 0, 5, {}},
      {"1.0", 0, 5, {}}, {"0x10", 0, 99, {}}, {"99999999999999999999", 0, 5, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeNumberIn(c.text, c.min, c.max), c.expected) << '"' << c.text << '"';
  }
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // The very top of int64 must still parse, not be taken for overflow.
  EXPECT_EQ(WholeNumberIn("9223372036854775807", 0, kMax), kMax);
}

}  // namespace
}  // namespace runline
