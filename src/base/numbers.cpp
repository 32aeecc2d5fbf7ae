#include "base/numbers.h"

#include <charconv>

namespace runline {

std::optional<std::int64_t> WholeNumberIn(std::string_view text, std::int64_t min, std::int64_t max) {
  // from_chars takes a leading '-': refuse it here, since no one writes a
  // negative count, and "-0" must not pass as 0.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc{} || ptr != end || n < min || n > max) return std::nullopt;
  return n;
}

std::string RangeText(std::int64_t min, std::int64_t max) {
  return "from " + std::to_string(min) + " to " + std::to_string(max);
}

}  // namespace runline
