#include "export/format.h"

#include <vector>

namespace runline {

std::optional<Format> FormatNamed(std::string_view name) {
  for (const FormatTraits& f : kFormats) {
    if (f.name == name) return f.format;
  }
  return std::nullopt;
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
