// Phrases of the sign: written in the source as UTF-8, held as Windows-1251 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace runline {

// A phrase converted at compile time; `view()` is what `CurrentText` holds.
struct Phrase {
  std::array<char, 64> bytes{};
  std::size_t size = 0;

  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// Turns a UTF-8 literal of ASCII and Russian letters into Windows-1251 bytes
// (Ё and ё as Е and е, which the font draws).
// Anything else fails the compile-time evaluation.
consteval Phrase ToCp1251(std::string_view utf8) {
  Phrase p;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    unsigned code = 0;
    if (b0 < 0x80) {
      code = b0;
      i += 1;
    } else if ((b0 & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      code = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      i += 2;
    } else {
      throw std::invalid_argument("only ASCII and Cyrillic letters are supported");
    }
    unsigned char out = 0;
    if (code < 0x80) {
      out = static_cast<unsigned char>(code);
    } else if (code >= 0x410 && code <= 0x44F) {  // А..я
      out = static_cast<unsigned char>(0xC0 + (code - 0x410));
    } else if (code == 0x401) {  // Ё: the font has none, and 0xA8 would draw another letter
      out = 0xC5;
    } else if (code == 0x451) {  // ё, likewise
      out = 0xE5;
    } else {
      throw std::invalid_argument("character has no Windows-1251 code");
    }
    if (p.size == p.bytes.size()) throw std::length_error("phrase too long");
    p.bytes[p.size++] = static_cast<char>(out);
  }
  return p;
}

}  // namespace runline
