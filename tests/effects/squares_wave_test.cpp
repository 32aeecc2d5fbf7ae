// Effects 6 and 7 on the virtual clock: the pulsing squares and the wave.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "effects/opening_show.h"

namespace runline::testing {
namespace {

// Each LED of a cell carries the size of the one ring that lights it.
// clang-format off
constexpr std::string_view kRingMap[] = {
    "7777777.",
    "7555557.",
    "7533357.",
    "7531357.",
    "7533357.",
    "7555557.",
    "7777777.",
};
// clang-format on

std::vector<std::uint8_t> Ring(char size) {
  std::vector<std::uint8_t> cell(8, 0);
  for (int r = 0; r < 7; ++r) {
    for (std::size_t c = 0; c < 8; ++c) {
      if (kRingMap[r][c] == size) cell[c] |= static_cast<std::uint8_t>(1u << r);
    }
  }
  return cell;
}

Frame TwelveOf(const std::vector<std::uint8_t>& cell) {
  Frame f{};
  Tile(f, cell, 0, 96);
  return f;
}

TEST(BlinkingSquares, EveryPulseShrinksToADotAndGrowsBack) {
  constexpr char kSizes[] = {'7', '5', '3', '1', '3', '5'};  // states 18 to 23
  const ShowRun& run = OpeningShow();
  for (std::uint16_t step = 18; step <= 23; ++step) {
    const Frame expected = TwelveOf(Ring(kSizes[step - 18]));
    for (const TickShot* t : run.OfState(step)) {
      ASSERT_TRUE(SameFrame(expected, t->frame)) << "state " << step << " tick " << t->n;
    }
  }
}

// Shapes of the wave: hollow cells 7, 5 and 3 rows high and a single line.
const std::vector<std::uint8_t> kH7 = FromRows({
    "#######.",
    "#.....#.",
    "#.....#.",
    "#.....#.",
    "#.....#.",
    "#.....#.",
    "#######.",
});
const std::vector<std::uint8_t> kH5 = FromRows({
    "........",
    "#######.",
    "#.....#.",
    "#.....#.",
    "#.....#.",
    "#######.",
    "........",
});
const std::vector<std::uint8_t> kH3 = FromRows({
    "........",
    "........",
    "#######.",
    "#.....#.",
    "#######.",
    "........",
    "........",
});
const std::vector<std::uint8_t> kH1 = FromRows({
    "........",
    "........",
    "........",
    "#######.",
    "........",
    "........",
    "........",
});

const std::array kShapes = {kH1, kH3, kH5, kH7};

// The shape in cells 0 to 11 of the frame of each state, 24 to 41.
constexpr std::string_view kWaveFrames[] = {
    "777777777777",  // 24
    "577777777777",  // 25
    "357777777777",  // 26
    "135777777777",  // 27
    "313577777777",  // 28
    "531357777777",  // 29
    "753135777777",  // 30
    "775313577777",  // 31
    "777531357777",  // 32
    "777753135777",  // 33
    "777775313577",  // 34
    "777777531357",  // 35
    "777777753135",  // 36
    "777777775313",  // 37
    "777777777531",  // 38
    "777777777753",  // 39
    "777777777775",  // 40
    "777777777777",  // 41
};

Frame WaveFrame(std::string_view shapes) {
  Frame f{};
  for (std::size_t cell = 0; cell < 12; ++cell) {
    const auto& shape = kShapes.at(static_cast<std::size_t>(shapes[cell] - '1') / 2);
    for (std::size_t j = 0; j < 8; ++j) f[8 * cell + j] = shape[j];
  }
  return f;
}

TEST(Wave, EveryPassRunsTheDipAcrossTheRowOfSquares) {
  const ShowRun& run = OpeningShow();
  for (std::uint16_t step = 24; step <= 41; ++step) {
    const Frame expected = WaveFrame(kWaveFrames[step - 24]);
    for (const TickShot* t : run.OfState(step)) {
      ASSERT_TRUE(SameFrame(expected, t->frame)) << "state " << step << " tick " << t->n;
    }
  }
}

TEST(SquaresAndWave, ShowTwelveCellsWithADarkColumnAfterEach) {
  for (const TickShot& t : OpeningShow().ticks) {
    if (t.step < 18 || t.step > 41) continue;
    for (std::size_t c = 7; c < 96; c += 8) ASSERT_EQ(t.frame[c], 0) << "state " << t.step << " column " << c;
    if (t.step > 23) continue;
    for (std::size_t c = 8; c < 96; ++c)
      ASSERT_EQ(t.frame[c], t.frame[c - 8]) << "state " << t.step << " column " << c;
  }
}

}  // namespace
}  // namespace runline::testing
