// The output formats of runline-export and what each one takes. The format
// is read once from --format; the rest of the program asks this table or
// switches on the enum, so that a format added later is missed nowhere (a
// switch without it does not compile).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace runline {

enum class Format { kTrace, kPng, kGif, kC, kPacked };

struct FormatTraits {
  Format format;
  std::string_view name;  // as --format spells it
  bool binary;            // needs -o and is refused on a terminal
  bool moment;            // shows one moment: needs --at, --effect takes one effect
  bool scale;             // takes --scale
  bool fromTo;            // takes --from and --to
};

// clang-format off
inline constexpr std::array<FormatTraits, 5> kFormats{{
    // format         name      binary moment scale  fromTo
    {Format::kTrace,  "trace",  false, false, false, false},
    {Format::kPng,    "png",    true,  true,  true,  false},
    {Format::kGif,    "gif",    true,  false, true,  true},
    {Format::kC,      "c",      false, false, false, false},
    {Format::kPacked, "packed", true,  false, false, false},
}};
// clang-format on

static_assert(
    [] {
      for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (static_cast<std::size_t>(kFormats[i].format) != i) return false;
      }
      return true;
    }(),
    "kFormats is in the order of the enum");

constexpr const FormatTraits& TraitsOf(Format format) { return kFormats[static_cast<std::size_t>(format)]; }

// The format that --format names; none for an unknown name.
std::optional<Format> FormatNamed(std::string_view name);

// The names of the formats that have `trait` (all of them for nullptr),
// joined for a message: "png and gif", "trace, png, gif, c or packed".
std::string FormatNames(bool FormatTraits::*trait, std::string_view lastJoin);

}  // namespace runline
