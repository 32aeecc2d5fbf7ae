// Helpers for the tests of effects 1 to 8: the show played once up to the
// running-in phrase, and cell pictures written as rows of '#' and '.'.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "support/show_trace.h"

namespace runline::testing {

// The show from the first press: effects 1 to 8 end about 45 s in, so a
// minute of virtual time covers them whatever the later states do.
inline const ShowRun& OpeningShow() {
  static const ShowRun run = PlayRecorded({0}, 60'000);
  return run;
}

// Column bytes from seven rows of '#' (lit) and '.' (dark), row 0 first.
inline std::vector<std::uint8_t> FromRows(std::initializer_list<std::string_view> rows) {
  std::vector<std::uint8_t> columns(rows.begin()->size(), 0);
  int r = 0;
  for (std::string_view row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i] == '#') columns.at(i) |= static_cast<std::uint8_t>(1u << r);
    }
    ++r;
  }
  return columns;
}

// A frame that repeats `cell` from column `start` on, as far as it fits below `end`.
inline void Tile(Frame& f, const std::vector<std::uint8_t>& cell, std::size_t start, std::size_t end) {
  for (std::size_t c = start; c < end; ++c) f[c] = cell[(c - start) % cell.size()];
}

}  // namespace runline::testing
