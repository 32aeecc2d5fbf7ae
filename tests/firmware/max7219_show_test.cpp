// The MAX7219 example with the whole show, on time and round again; a module
// powered late comes right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/max7219_fixture.h"

namespace runline::testing {
namespace {

TEST_F(Max7219, PlaysTheWholeShowOnTimeAndStartsAgain) {
  // Each picture at the first one's time plus the durations before it (the
  // last stands 2 s), never drifting: a schedule relative to "now" would
  // lose the sending time with every frame.
  const std::vector<CFrame> frames = Export("");
  ASSERT_EQ(Make("").status, 0) << Contents(dir_ / "make.err");
  const Sign sign;
  std::string figures;
  const std::vector<Shown> shown = Run(Elf(), sign.Chain(), Seconds(frames), &figures);
  EXPECT_TRUE(ShowsOnTime(shown, Schedule(frames, sign, 3), kToleranceUs));
  EXPECT_EQ(figures, "# controls ok: intensity 4\n");
}

TEST_F(Max7219, AModulePoweredLateComesRightWithinSeconds) {
  // Module 5 loses its registers 1 s into the show, as at power-up: dark,
  // until the next rewrite of the control registers.
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make("INTENSITY=9").status, 0) << Contents(dir_ / "make.err");
  const Sign sign;
  std::string figures;
  const std::vector<Shown> shown = Run(Elf(), sign.Chain() + " --reset 5@1000", Seconds(frames), &figures);
  const std::vector<Due> due = Schedule(frames, sign, 2);
  const ::testing::AssertionResult wrong = ShowsOnTime(shown, due, kToleranceUs);
  EXPECT_FALSE(wrong);
  EXPECT_NE(std::string(wrong.message()).find("the sign showed"), std::string::npos) << wrong.message();
  EXPECT_TRUE(ShowsOnTime(shown, due, kToleranceUs, 3100));
  EXPECT_EQ(figures, "# controls ok: intensity 9\n");
}

}  // namespace
}  // namespace runline::testing
