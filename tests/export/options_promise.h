// What ExportOptions promise to the rest of runline-export, for the tests
// and the fuzz target that feed the parser generated arguments.
#pragma once

#include <algorithm>
#include <string>

#include "export/options.h"
#include "live/artnet.h"
#include "live/e131.h"
#include "live/protocols.h"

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
  const live::PixelLayout& l = o.layout;
  if ((l.rows != 7 && l.rows != 8) || l.brightness < 0 || l.brightness > 100) return "a layout out of range";
  if (o.live) {
    if (o.output || o.at || o.from || o.to || o.scale != 1 || o.packedVersion)
      return "--live with the options of a file";
    // E1.31 numbers universes from 1, Art-Net port-addresses from 0 to 32767.
    const bool artnet = o.live->protocol && o.live->protocol->scheme == "artnet";
    const int first = artnet ? live::OptionsOf<live::ArtNetOptions>(*o.live).firstPortAddress
                             : live::OptionsOf<live::E131Options>(*o.live).firstUniverse;
    if (o.live->port == 0 || first < (artnet ? 0 : 1) || first > (artnet ? 32767 : live::kMaxUniverse))
      return "--live: a port or universe out of range";
    if (l.scale < 1 || l.scale > 16) return "--live: scale " + std::to_string(l.scale);
    if (o.effects && p.size() != 1) return "--effect with presses";
    return "";
  }
  if (o.loop || !(o.layout.runs == live::Runs::kRows && !l.serpentine && l.origin == live::Corner::kTopLeft &&
                  l.rows == 7 && l.brightness == 100 && l.color == live::Rgb{0xFF, 0, 0}))
    return "the options of --live without it";
  if (o.format != Format::kTrace && o.format != Format::kPng && o.format != Format::kGif &&
      o.format != Format::kC && o.format != Format::kPacked)
    return "format " + std::to_string(static_cast<int>(o.format));
  if ((o.format == Format::kPng) != o.at.has_value()) return "--at without png or png without --at";
  if ((o.from || o.to) && o.format != Format::kGif) return "--from or --to without gif";
  if (o.packedVersion && (o.format != Format::kPacked || (*o.packedVersion != 1 && *o.packedVersion != 2)))
    return "--packed-version without packed, or of no version";
  if (o.from && o.to && *o.from > *o.to) return "--from after --to";
  const bool binary = o.format == Format::kPng || o.format == Format::kGif || o.format == Format::kPacked;
  if (binary && !o.output) return "a binary format without -o";
  if (const auto& e = o.effects) {
    if (e->first < 1 || e->first > e->last || e->last > kEffectCount) return "effects out of range";
    if (p.size() != 1 || o.from || o.to) return "--effect with presses or --from/--to";
    if (o.format == Format::kPng && e->first != e->last) return "a png of several effects";
  }
  return "";
}

}  // namespace runline
