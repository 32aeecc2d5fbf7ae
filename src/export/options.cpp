#include "export/options.h"

#include <charconv>

namespace runline {

std::int64_t ParseMs(std::string_view option, std::string_view text, std::int64_t max) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end || value < 0 || value > max) {
    throw UsageError(std::string(option) + ": '" + std::string(text) +
                     "' is not a whole number of milliseconds from 0 to " + std::to_string(max));
  }
  return value;
}

std::vector<std::int64_t> ParsePressList(std::string_view text) {
  std::vector<std::int64_t> presses;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (presses.size() == kMaxPresses) {
      throw UsageError("--press-at: more than " + std::to_string(kMaxPresses) + " presses");
    }
    presses.push_back(ParseMs("--press-at", item));
    if (presses.size() > 1 && presses.back() < presses[presses.size() - 2]) {
      throw UsageError("--press-at: the times must be in ascending order");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (presses.front() != 0) throw UsageError("--press-at: the first press must be at 0 ms");
  return presses;
}

ExportOptions ParseExportArgs(const std::vector<std::string>& args) {
  ExportOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (name.rfind("--", 0) == 0) {
      if (const auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) throw UsageError(name + ": a value is missing");
      return args[++i];
    };
    if (name == "-h" || name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--format") {
      o.format = value();
      if (o.format != "trace") throw UsageError("--format: unknown format '" + o.format + "'");
    } else if (name == "--press-at") {
      o.presses = ParsePressList(value());
    } else if (name == "-o" || name == "--output") {
      o.output = value();
      if (o.output->empty()) throw UsageError(name + ": the file name is empty");
    } else {
      throw UsageError("unknown option '" + args[i] + "' (see --help)");
    }
    if (inlineValue && (name == "--help" || name == "--version")) {
      throw UsageError(name + " takes no value");
    }
  }
  return o;
}

std::string ExportUsage() {
  return R"(Usage: runline-export [--format trace] [--press-at T1,T2,...] [-o FILE]

Plays the running-line show on a virtual clock, without waiting, and writes it out.

Options:
  --format trace        one line per tick that ran a state (the default):
                          <n> <t_ms> <step> <interval_ms> <labels> <frame>
                        labels: the highlighted labels after the tick, e.g. 1 or 3,19;
                        frame: the 96 visible columns as drawn, 2 hex digits each,
                        column 0 first, bit r = row r from the top
  --press-at T1,T2,...  presses of the start button in ms, ascending, the first 0
                        (default: 0); a press at the moment of a tick comes after it
  -o, --output FILE     write to FILE instead of standard output
  -h, --help            show this help
      --version         show the version

Example:
  runline-export --press-at 0,30000 -o show.trace

Exit status: 0 done, 1 the show did not end or the output failed, 2 bad input.
)";
}

}  // namespace runline
