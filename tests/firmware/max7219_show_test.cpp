// The MAX7219 example with the whole show, on time and round again; a module
// powered late comes right.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

TEST_F(Max7219, MakeBuildsAShowFileAndTheBoardPlaysItAsItsCHeaderSays) {
  const fs::path file = dir_ / "shop.txt";
  std::ofstream(file) << "# a shop\n15 OK\n1 AB\n11 AB\n";
  const std::vector<CFrame> frames = Export("--show " + file.string());
  auto make = [&](const std::string& settings) {
    return RunCommand("make -s -C " + kExample + " O=" + (dir_ / "own").string() +
                          " RUNLINE_EXPORT=" RUNLINE_EXPORT_BIN " CFLAGS=-Werror " + settings,
                      dir_ / "make.err");
  };
  ASSERT_EQ(make("SHOW=" + file.string()).status, 0) << Contents(dir_ / "make.err");
  EXPECT_EQ(Contents(dir_ / "own" / "runline_show.h"), Contents(dir_ / "show.h")) << "runline-export --show";
  const Sign sign;
  const std::vector<Shown> shown = Run(Elf("own"), sign.Chain(), Seconds(frames));
  EXPECT_TRUE(ShowsOnTime(shown, Schedule(frames, sign, 2), kToleranceUs));

  const CommandResult both = make("SHOW=" + file.string() + " TEXT=a");
  EXPECT_NE(both.status, 0);
  EXPECT_NE(both.err.find("SHOW brings its own words: not with TEXT"), std::string::npos) << both.err;
  std::ofstream(file) << "12 words\n";
  const CommandResult bad = make("SHOW=" + file.string());
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("shop.txt:1: effect 12 shows no words"), std::string::npos) << bad.err;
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
