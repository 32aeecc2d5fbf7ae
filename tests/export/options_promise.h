// What ExportOptions promise to the rest of runline-export, for the tests
// and the fuzz target that feed the parser generated arguments.
#pragma once

#include <algorithm>
#include <string>

#include "export/options.h"

namespace runline {

// What the options promise to the rest of the program; "" when they keep it.
inline std::string Broken(const ExportOptions& o) {
  const auto& p = o.presses;
  if (p.empty() || p.size() > kMaxPresses || p.front() != 0) return "the presses do not start at 0";
  if (!std::is_sorted(p.begin(), p.end()) || p.back() > kMaxPressMs)
    return "the presses are out of order or range";
  if (o.scale < 1 || o.scale > 16) return "scale " + std::to_string(o.scale);
  for (const auto& t : {o.at, o.from, o.to}) {
    if (t && (*t < 0 || *t > kMaxPressMs)) return "a moment out of range";
  }
  if (o.output && o.output->empty()) return "an empty output name";
  if (o.help || o.version) return "";
  if (o.format != "trace" && o.format != "png" && o.format != "gif" && o.format != "c" &&
      o.format != "packed")
    return "format " + o.format;
  if ((o.format == "png") != o.at.has_value()) return "--at without png or png without --at";
  if ((o.from || o.to) && o.format != "gif") return "--from or --to without gif";
  if (o.from && o.to && *o.from > *o.to) return "--from after --to";
  if (IsBinaryFormat(o.format) && !o.output) return "a binary format without -o";
  if (const auto& e = o.effects) {
    if (e->first < 1 || e->first > e->last || e->last > kEffectCount) return "effects out of range";
    if (p.size() != 1 || o.from || o.to) return "--effect with presses or --from/--to";
    if (o.format == "png" && e->first != e->last) return "a png of several effects";
  }
  return "";
}

}  // namespace runline
