// The Arduino library's sketches, built against Debian's Arduino core, on a
// simulated Uno and Mega driving the MAX7219 chain model: the show, and the
// pictures that come over the serial port.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "firmware/serial_fixture.h"

namespace runline::testing {
namespace {

// Builds the sketch in `sketch` for a board, as the IDE would, into `out`.
CommandResult BuildSketch(const fs::path& sketch, const std::string& board, const fs::path& out) {
  return RunCommand(std::string(RUNLINE_SOURCE_DIR "/tests/firmware/arduino_build.sh ") + sketch.string() +
                        " " + board + " " + out.string(),
                    out.string() + ".err");
}

// The boards a sketch is built for, and the chain model's pins of those it
// runs on (empty: not run).
const struct {
  const char* board;
  const char* chain;
} kSketchBoards[] = {
    {"uno", "--mcu atmega328p --cs B2"}, {"mega", "--mcu atmega2560 --cs B0"}, {"leonardo", ""}};

TEST_F(Max7219, TheArduinoSketchPlaysTheShow) {
  // With effect 1 for its show (firmware_build checks the sketch's own): the
  // sketch never sleeps, so simulating it takes long.
  const fs::path sketch = RUNLINE_SOURCE_DIR "/firmware/examples/Max7219";
  const std::vector<CFrame> frames = Export("--effect 1");
  fs::create_directories(dir_ / "Max7219");
  fs::copy_file(sketch / "Max7219.ino", dir_ / "Max7219" / "Max7219.ino");
  fs::copy_file(dir_ / "show.h", dir_ / "Max7219" / "runline_show.h");
  // On an Uno and a Mega, each on its pins; built for a Leonardo too.
  for (const auto& b : kSketchBoards) {
    const CommandResult build = BuildSketch(dir_ / "Max7219", b.board, dir_ / b.board);
    ASSERT_EQ(build.status, 0) << b.board << ": " << Contents(dir_ / (std::string(b.board) + ".err"));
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

TEST_F(SerialReceiver, TheArduinoSketchShowsWhatComesOverTheSerialPort) {
  // A part of the show as a live sender sends it, then silence: the idle
  // pattern. The sketch never sleeps, so simulating it takes long.
  const fs::path sketch = RUNLINE_SOURCE_DIR "/firmware/examples/SerialSign";
  std::vector<CFrame> frames = Export("--effect 1");
  frames.resize(30);
  frames.back().ms = 0;
  const std::vector<Sent> sent = AsSent(frames, 300000);
  for (const auto& b : kSketchBoards) {
    const CommandResult build = BuildSketch(sketch, b.board, dir_ / b.board);
    ASSERT_EQ(build.status, 0) << b.board << ": " << Contents(dir_ / (std::string(b.board) + ".err"));
    if (!*b.chain) continue;
    const std::vector<Shown> shown = Feed(dir_ / b.board / "SerialSign.ino.elf", sent, 6, b.chain);
    EXPECT_TRUE(ShowsAsSent(shown, sent, kBaud)) << b.board;
    // The last frame, sent again until 1.8 s after it came, then silence.
    ASSERT_FALSE(shown.empty());
    Leds dot(96, 0);
    dot[0] = 0x08;
    const auto idle = std::find_if(shown.begin(), shown.end(), [&](const Shown& s) { return s.leds == dot; });
    ASSERT_NE(idle, shown.end()) << b.board << ": no idle pattern";
    EXPECT_EQ(idle->intensity, 0) << b.board;
    EXPECT_NEAR(idle->us, sent.back().us + kFrameUs + 3000000, 3000) << b.board;
  }
}

}  // namespace
}  // namespace runline::testing
