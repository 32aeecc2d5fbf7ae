// The MAX7219 tests' fixture: the example (firmware/max7219) built with make
// and run on a simulated board driving a model of a chain of MAX7219
// modules (max7219_chain, written from the chip's datasheet and the module
// model, not from the example), and what the sign should show of
// runline-export's frames (--format c), when.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "matrix/columns.h"
#include "support/c_header.h"
#include "support/command.h"

namespace runline::testing {

namespace fs = std::filesystem;

inline const std::string kExample = RUNLINE_SOURCE_DIR "/firmware/max7219";

// A sign as wired: its modules' layout, their number and the window.
struct Sign {
  std::string digits = "rows";  // rows | columns
  int reverseColumns = 0;
  int reverseRows = 0;
  std::string entry = "right";  // where the board feeds DIN
  int modules = 12;
  std::string window = "centre";

  // The chain model's arguments for this sign.
  std::string Chain() const {
    return "--modules " + std::to_string(modules) + " --layout " + digits + "," +
           std::to_string(reverseColumns) + "," + std::to_string(reverseRows) + "," + entry;
  }
};

// The LEDs of a sign: its 8 x modules columns from the left, bit r = row r.
using Leds = std::vector<std::uint8_t>;

struct Shown {
  long long us = 0;
  Leds leds;
  long long doneUs = 0;  // with --uart: when the last latch of it came
  int intensity = -1;    // with --uart: the modules' brightness
};

struct Due {
  long long ms = 0;  // from the first frame
  Leds leds;
};

// What a sign shows of a frame: the window's columns; the 8th row, and
// modules beyond the picture, dark.
Leds OnTheSign(const Frame& frame, const Sign& s);

// What the sign should show from power-up: dark, then the frames each for
// its duration (the last of a whole show for 2 s), then the first `again`
// frames once more; a picture equal to the one before merges into it.
std::vector<Due> Schedule(const std::vector<CFrame>& frames, const Sign& s, std::size_t again);

std::string Hex(const Leds& leds);

// Whether the sign showed the due pictures in order, each within
// `toleranceUs` of its time (counted from the first picture after the dark
// start); from `fromMs` on only, when given.
::testing::AssertionResult ShowsOnTime(const std::vector<Shown>& shown, const std::vector<Due>& due,
                                       long long toleranceUs, long long fromMs = 0);

// The boards with a SPI, each with its chip select's pin on port B.
struct BoardCase {
  const char* mcu;
  const char* cs;
};
inline void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.mcu; }
inline const BoardCase kBoards[] = {
    {"atmega328p", "B2"}, {"atmega168", "B2"}, {"atmega2560", "B0"}, {"atmega32u4", "B6"}};

// A sign of the default length and window with this module layout.
Sign Layout(const char* digits, int reverseColumns, int reverseRows, const char* entry);

class Max7219 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = fs::temp_directory_path() / ("runline-max7219-" + std::to_string(getpid()) + "-" + name);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Exports the show (runline-export `what`) for the example (show.h) and as
  // the frames to compare with.
  std::vector<CFrame> Export(const std::string& what) {
    const std::string exporter = std::string(RUNLINE_EXPORT_BIN) + " " + what;
    EXPECT_EQ(RunCommand(exporter + " --format packed -o " + (dir_ / "show.h").string()).status, 0) << what;
    EXPECT_EQ(RunCommand(exporter + " --format c -o " + (dir_ / "frames.h").string()).status, 0) << what;
    std::vector<CFrame> frames = ReadCHeader(dir_ / "frames.h");
    EXPECT_GT(frames.size(), 50u) << what;
    return frames;
  }

  // make in the example's folder with these settings, warnings as errors.
  CommandResult Make(const std::string& settings, const std::string& out = "build") {
    return RunCommand("make -s -C " + kExample + " O=" + (dir_ / out).string() +
                          " RUNLINE_EXPORT=" RUNLINE_EXPORT_BIN " RUNLINE_SHOW=" +
                          (dir_ / "show.h").string() + " CFLAGS=-Werror " + settings,
                      dir_ / "make.err");
  }
  fs::path Elf(const std::string& out = "build") const { return dir_ / out / "runline_max7219.elf"; }

  // Runs a program on the chain for `seconds`; the pictures it showed.
  std::vector<Shown> Run(const fs::path& elf, const std::string& chain, int seconds,
                         std::string* figures = nullptr) {
    const CommandResult r = RunCommand(
        std::string(RUNLINE_CHAIN_BIN) + " " + chain + " " + elf.string() + " " + std::to_string(seconds),
        dir_ / "chain.err");
    EXPECT_EQ(r.status, 0) << chain << ": " << r.err;
    std::vector<Shown> shown;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("# ", 0) == 0) {
        if (figures) *figures += line + "\n";
        continue;
      }
      std::istringstream fields(line);
      std::string hex;
      Shown s;
      fields >> s.us >> hex >> s.doneUs >> s.intensity;
      for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        s.leds.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
      }
      shown.push_back(std::move(s));
    }
    return shown;
  }

  // Seconds enough for the frames and a little of the next round.
  static int Seconds(const std::vector<CFrame>& frames) {
    long long ms = 0;
    for (const CFrame& f : frames) ms += f.ms ? f.ms : 2000;
    return static_cast<int>(ms / 1000 + 2);
  }

  fs::path dir_;
};

// The picture changes on the example's 1-ms deadlines; sending it takes the
// same time every frame, so the sign keeps the show's times to a few
// microseconds.
constexpr long long kToleranceUs = 100;

}  // namespace runline::testing
