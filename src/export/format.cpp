#include "export/format.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace runline {

std::optional<Format> FormatNamed(std::string_view name) {
  for (const FormatTraits& f : kFormats) {
    if (f.name == name) return f.format;
  }
  return std::nullopt;
}

std::string FileEnding(std::string_view path) {
  std::string ending = std::filesystem::path(path).extension().string();
  for (char& c : ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ending;
}

std::optional<Format> FormatOfEnding(std::string_view ending) {
  if (ending.empty()) return std::nullopt;
  for (const FormatTraits& f : kFormats) {
    if (HoldsWord(f.extensions, ending)) return f.format;
  }
  return std::nullopt;
}

bool WritesEnding(Format format, std::string_view ending) {
  const std::optional<Format> chosen = FormatOfEnding(ending);
  return !chosen || *chosen == format || HoldsWord(TraitsOf(format).alsoWrites, ending);
}

std::string EndingsHelp() {
  std::string help = "Without --format, the ending of -o's name chooses it (any other: trace):\n";
  for (const FormatTraits& f : kFormats) {
    if (f.extensions.empty()) continue;
    std::string line = "  " + std::string(f.extensions);
    line.resize(std::max<std::size_t>(line.size() + 1, 16), ' ');
    help += line + std::string(f.name);
    for (const FormatTraits& also : kFormats) {
      if (!also.alsoWrites.empty() &&
          HoldsWord(f.extensions, also.alsoWrites.substr(0, also.alsoWrites.find(' '))))
        help += " (--format " + std::string(also.name) + " writes " + std::string(also.alsoWrites) + " too)";
    }
    help += '\n';
  }
  return help;
}

std::string FormatNames(bool FormatTraits::*trait, std::string_view lastJoin) {
  std::vector<std::string_view> names;
  for (const FormatTraits& f : kFormats) {
    if (!trait || f.*trait) names.push_back(f.name);
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? lastJoin : ", ";
    out += names[i];
  }
  return out;
}

std::string FormatsHelp() {
  std::string help;
  for (const FormatTraits& f : kFormats) help += f.help;
  return help;
}

}  // namespace runline
