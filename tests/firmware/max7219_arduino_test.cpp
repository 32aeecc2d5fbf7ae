// The Arduino library's sketch, built against Debian's Arduino core, on a
// simulated Uno and Mega driving the MAX7219 chain model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "firmware/max7219_fixture.h"

namespace runline::testing {
namespace {

TEST_F(Max7219, TheArduinoSketchPlaysTheShow) {
  // With effect 1 for its show (firmware_build checks the sketch's own): the
  // sketch never sleeps, so simulating it takes long.
  const fs::path sketch = RUNLINE_SOURCE_DIR "/firmware/examples/Max7219";
  const std::vector<CFrame> frames = Export("--effect 1");
  fs::create_directories(dir_ / "Max7219");
  fs::copy_file(sketch / "Max7219.ino", dir_ / "Max7219" / "Max7219.ino");
  fs::copy_file(dir_ / "show.h", dir_ / "Max7219" / "runline_show.h");
  // On an Uno and a Mega, each on its pins; built for a Leonardo too.
  const struct {
    const char* board;
    const char* chain;  // empty: not run
  } boards[] = {{"uno", "--mcu atmega328p --cs B2"}, {"mega", "--mcu atmega2560 --cs B0"}, {"leonardo", ""}};
  for (const auto& b : boards) {
    const CommandResult build =
        RunCommand(std::string(RUNLINE_SOURCE_DIR "/tests/firmware/arduino_build.sh ") +
                       (dir_ / "Max7219").string() + " " + b.board + " " + (dir_ / b.board).string(),
                   dir_ / "build.err");
    ASSERT_EQ(build.status, 0) << b.board << ": " << build.err;
    if (!*b.chain) continue;
    const Sign sign;
    std::string figures;
    const std::vector<Shown> shown =
        Run(dir_ / b.board / "Max7219.ino.elf", std::string(b.chain) + " " + sign.Chain(), Seconds(frames),
            &figures);
    // millis() steps by 1 or 2 ms (1.024 ms a tick).
    EXPECT_TRUE(ShowsOnTime(shown, Schedule(frames, sign, 2), 2000)) << b.board;
    EXPECT_EQ(figures, "# controls ok: intensity 4\n") << b.board;
  }
}

}  // namespace
}  // namespace runline::testing
