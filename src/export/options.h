// The command line of runline-export.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace runline {

// Bad input from the user: one line for stderr, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExportOptions {
  std::string format = "trace";
  std::vector<std::int64_t> presses{0};
  std::optional<std::string> output;
  bool help = false;
  bool version = false;
};

inline constexpr std::int64_t kMaxPressMs = 1'000'000'000'000;  // about 31 years
inline constexpr std::size_t kMaxPresses = 1000;

// "0,1500,40000": ascending whole milliseconds, the first 0.
std::vector<std::int64_t> ParsePressList(std::string_view text);
// A whole number of milliseconds in 0..max.
std::int64_t ParseMs(std::string_view option, std::string_view text, std::int64_t max = kMaxPressMs);
ExportOptions ParseExportArgs(const std::vector<std::string>& args);

std::string ExportUsage();

}  // namespace runline
