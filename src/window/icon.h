// The program's own 16 x 16 icon: a little LED sign in a teal frame, drawn
// in 16-colour style with green, teal, silver and white.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace runline {

// '.' transparent, 'g' green, 'G' dark green, 't' teal, 's' silver, 'w' white.
// clang-format off: the icon as its picture
inline constexpr std::array<std::string_view, 16> kIconPixels = {
    "................", ".tttttttttttttt.", ".twwwwwwwwwwwwt.", ".tsGGGGGGGGGGst.",
    ".tsGgGgGGgGgGst.", ".tsGgGgGGgGgGst.", ".tsGgggGGgGgGst.", ".tsGgGgGGgGgGst.",
    ".tsGgGgGGgggGst.", ".tsGGGGGGGGGGst.", ".tsssssssssssst.", ".tttttttttttttt.",
    "......tsst......", "......tsst......", "....tttttttt....", "................",
};
// clang-format on

struct IconColor {
  char key;
  std::uint32_t argb;
};

inline constexpr std::array<IconColor, 6> kIconPalette = {{
    {'.', 0x00000000},
    {'g', 0xFF00FF00},  // green
    {'G', 0xFF008000},  // dark green
    {'t', 0xFF008080},  // teal
    {'s', 0xFFC0C0C0},  // silver
    {'w', 0xFFFFFFFF},  // white
}};

constexpr std::uint32_t IconArgb(char key) {
  for (const IconColor& c : kIconPalette) {
    if (c.key == key) return c.argb;
  }
  return 0;
}

}  // namespace runline
