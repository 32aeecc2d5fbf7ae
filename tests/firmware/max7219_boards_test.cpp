// The MAX7219 example on each board, on its own pins, at each clock, and
// at each SPI clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/max7219_fixture.h"

namespace runline::testing {
namespace {

class Boards : public Max7219, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(Boards, PlayOnTheirPins) {
  const BoardCase& c = GetParam();
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make(std::string("MCU=") + c.mcu).status, 0) << Contents(dir_ / "make.err");
  const Sign sign;
  EXPECT_TRUE(ShowsOnTime(
      Run(Elf(), std::string("--mcu ") + c.mcu + " --cs " + c.cs + " " + sign.Chain(), Seconds(frames)),
      Schedule(frames, sign, 2), kToleranceUs));
}

INSTANTIATE_TEST_SUITE_P(Max7219, Boards, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<BoardCase>& info) { return info.param.mcu; });

class Clocks : public Max7219, public ::testing::WithParamInterface<int> {};

TEST_P(Clocks, KeepThePace) {
  const int mhz = GetParam();
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make("F_CPU=" + std::to_string(mhz) + "000000UL").status, 0) << Contents(dir_ / "make.err");
  const Sign sign;
  EXPECT_TRUE(
      ShowsOnTime(Run(Elf(), "--hz " + std::to_string(mhz) + "000000 " + sign.Chain(), Seconds(frames)),
                  Schedule(frames, sign, 2), kToleranceUs));
}

INSTANTIATE_TEST_SUITE_P(Max7219, Clocks, ::testing::Values(8, 12, 16, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "MHz";
                         });

TEST_F(Max7219, SpiHzSetsTheChainsClock) {
  // The fastest clock each board makes that is not above SPI_HZ: the SPI's
  // F_CPU / 2, 4 ... 128, the ATtiny85's USI 5 cycles a bit at most, then
  // slower by whole cycles; the show on time on a slow clock.
  const std::vector<CFrame> frames = Export("--effect 1");
  const struct {
    const char* mcu;
    const char* cs;
    const char* settings;
    int mhz;
    unsigned hz;  // the clock the chain sees
    bool plays;   // the whole show, on time
  } cases[] = {
      {"atmega328p", "B2", "", 16, 8000000, false},                  // the default: F_CPU / 2
      {"atmega328p", "B2", "SPI_HZ=3000000", 16, 2000000, false},    // F_CPU / 8
      {"atmega328p", "B2", "SPI_HZ=500000", 16, 500000, true},       // F_CPU / 32
      {"atmega328p", "B2", "SPI_HZ=125000", 16, 125000, false},      // F_CPU / 128, the slowest
      {"atmega328p", "B2", "F_CPU=20000000UL", 20, 5000000, false},  // 10 MHz would be above 8
      {"attiny85", "B0", "", 16, 3200000, false},                    // F_CPU / 5
      {"attiny85", "B0", "SPI_HZ=1000000", 16, 941176, true},        // 17 cycles a bit
  };
  const Sign sign;
  for (const auto& c : cases) {
    ASSERT_EQ(Make(std::string("MCU=") + c.mcu + " " + c.settings).status, 0) << Contents(dir_ / "make.err");
    std::string figures;
    const std::vector<Shown> shown = Run(Elf(),
                                         std::string("--figures --mcu ") + c.mcu + " --cs " + c.cs +
                                             " --hz " + std::to_string(c.mhz) + "000000 " + sign.Chain(),
                                         c.plays ? Seconds(frames) : 1, &figures);
    EXPECT_NE(figures.find("# spi_hz " + std::to_string(c.hz) + "\n"), std::string::npos)
        << c.mcu << " " << c.settings << ": " << figures;
    if (c.plays) {
      EXPECT_TRUE(ShowsOnTime(shown, Schedule(frames, sign, 2), kToleranceUs)) << c.settings;
    }
  }
}

TEST_F(Max7219, TheChainModelSeesTheWrongPace) {
  // The 16-MHz build on an 8-MHz board runs at half speed.
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make("").status, 0) << Contents(dir_ / "make.err");
  const Sign sign;
  const ::testing::AssertionResult r =
      ShowsOnTime(Run(Elf(), "--hz 8000000 " + sign.Chain(), 2 * Seconds(frames)), Schedule(frames, sign, 0),
                  kToleranceUs);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("us late"), std::string::npos) << r.message();
}

}  // namespace
}  // namespace runline::testing
