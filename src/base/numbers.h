// Reading a whole number a person wrote: the one reader behind the options
// of both programs, the live URLs' queries and the show files, so that all of
// them take and refuse the same spellings (decimal digits only: no sign, no
// space, no leading "+", nothing after the digits).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runline {

// `text` as a whole number from `min` to `max`; nothing when it is empty,
// holds anything but digits, or lies outside the range.
std::optional<std::int64_t> WholeNumberIn(std::string_view text, std::int64_t min, std::int64_t max);

// The range as a message says it: "from 1 to 99".
std::string RangeText(std::int64_t min, std::int64_t max);

}  // namespace runline
