// The command line of runline-export.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "encode/show_stream.h"
#include "export/format.h"
#include "show/host.h"

namespace runline {

// The shared options (cli/command_line.h): phrases, live (--live URL: the
// show in real time on an LED controller instead of a file) and its layout.
struct ExportOptions : SharedOptions {
  Format format = Format::kTrace;
  std::vector<std::int64_t> presses{0};
  std::optional<std::string> output;   // "-" is standard output
  std::optional<std::int64_t> at;      // png: the moment to show
  int scale = 1;                       // png, gif: pixels per pixel
  std::optional<int> packedVersion;    // packed: 1 for the players of version 1
  std::optional<std::int64_t> from;    // gif: the first moment
  std::optional<std::int64_t> to;      // gif: the last moment
  std::optional<EffectRange> effects;  // --effect N or N-M: only their span; png: --at counts from the first
  bool loop = false;                   // with --live: again and again until stopped
  bool help = false;
  bool version = false;
};

inline constexpr int kEffectCount = kLabelCount;
inline constexpr std::int64_t kMaxPressMs = 1'000'000'000'000;  // about 31 years
inline constexpr std::size_t kMaxPresses = 1000;

// "0,1500,40000": ascending whole milliseconds, the first 0.
std::vector<std::int64_t> ParsePressList(std::string_view text);
// A whole number of milliseconds in 0..max.
std::int64_t ParseMs(std::string_view option, std::string_view text, std::int64_t max = kMaxPressMs);
// "7" or "7-9": effects from 1 to 19, the first not after the last.
EffectRange ParseEffectRange(std::string_view text);
// The show the options ask for; `o` must outlive it (its words).
ShowRequest RequestOf(const ExportOptions& o);
// Reads the arguments and checks that they fit together.
ExportOptions ParseExportArgs(const std::vector<std::string>& args);

std::string ExportUsage();

}  // namespace runline
