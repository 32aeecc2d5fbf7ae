// The MAX7219 example on each board, on its own pins, and at each clock.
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
