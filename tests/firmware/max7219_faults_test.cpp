// The MAX7219 examples left running: a show the player refuses stands on the
// sign as the error pattern, not dark; a hang restarts the show within 2 s
// (simavr's watchdog), and the show plays on from its start.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/max7219_fixture.h"

namespace runline::testing {
namespace {

// The error pattern as firmware/README.md draws it, the same on every
// module of the default layout: a cross over the 7 rows of the show, the
// error's number in binary along the bottom row, 1 at the right.
Leds ErrorPattern(int number, int modules) {
  Leds leds;
  for (int m = 0; m < modules; ++m) {
    for (int c = 0; c < 8; ++c) {
      std::uint8_t column = 0;
      for (int r = 0; r < 7; ++r) {
        if (r == c || r == 6 - c) column = static_cast<std::uint8_t>(column | 1 << r);
      }
      if (number >> (7 - c) & 1) column |= 0x80;
      leds.push_back(column);
    }
  }
  return leds;
}

// The bytes of a packed show's C header.
std::vector<std::uint8_t> ShowBytes(const fs::path& header) {
  const std::string text = Contents(header);
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = text.find("0x", text.find("= {")); at != std::string::npos;
       at = text.find("0x", at + 2)) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 4), nullptr, 16)));
  }
  return bytes;
}

void WriteShow(const fs::path& header, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(header);
  out << "#include <avr/pgmspace.h>\n#include <stdint.h>\n#define RUNLINE_SHOW_SIZE " << bytes.size()
      << "u\nstatic const uint8_t runline_show[RUNLINE_SHOW_SIZE] PROGMEM = {";
  for (std::uint8_t b : bytes) out << static_cast<int>(b) << ",";
  out << "};\n";
}

struct Fault {
  const char* name;
  void (*spoil)(std::vector<std::uint8_t>&);
  int number;         // the error's: -RUNLINE_ERR_...
  bool playsTheShow;  // whether the frames come first
};

const Fault kFaults[] = {
    {"not_a_show", [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }, 1, false},
    {"cut_short", [](std::vector<std::uint8_t>& b) { b.pop_back(); }, 3, false},
    // One frame more in the header than in the body: the player runs out of
    // operations after the last frame.
    {"a_frame_missing",
     [](std::vector<std::uint8_t>& b) {
       for (std::size_t i = 8; i < 12 && ++b[i] == 0; ++i) {  // the frame count, little-endian
       }
     },
     4, true},
};

// What the sign shows of a refused show: the frames the player gave, each on
// time, then the error pattern once the last has stood its time; nothing
// after.
::testing::AssertionResult ShowsTheError(const std::vector<Shown>& shown, const std::vector<CFrame>& frames,
                                         const Fault& f, const Sign& sign, long long toleranceUs) {
  std::vector<Due> due{{-1, Leds(8 * static_cast<std::size_t>(sign.modules), 0)}};
  long long end = 0;
  if (f.playsTheShow) {
    due = Schedule(frames, sign, 0);
    for (const CFrame& frame : frames) end += frame.ms ? frame.ms : 2000;
  }
  due.push_back({end, ErrorPattern(f.number, sign.modules)});
  if (shown.size() != due.size()) {
    return ::testing::AssertionFailure() << f.name << ": " << shown.size() << " pictures shown, "
                                         << due.size() << " due; the last " << Hex(shown.back().leds);
  }
  if (due.size() == 2) {  // refused at once: dark, then the error pattern for good
    if (shown[1].leds == due[1].leds) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << f.name << ": " << Hex(shown[1].leds);
  }
  return ShowsOnTime(shown, due, toleranceUs);
}

TEST_F(Max7219, ARefusedShowStandsAsTheErrorPattern) {
  // On the SPI of an ATmega328P every fault; on the ATtiny85's USI the one
  // after the show.
  const std::vector<CFrame> frames = Export("--effect 1");
  const std::vector<std::uint8_t> good = ShowBytes(dir_ / "show.h");
  ASSERT_GT(good.size(), 20u);
  const Sign sign;
  for (const Fault& f : kFaults) {
    for (const std::string mcu : {"atmega328p", "attiny85"}) {
      if (mcu == "attiny85" && !f.playsTheShow) continue;
      std::vector<std::uint8_t> bytes = good;
      f.spoil(bytes);
      WriteShow(dir_ / "show.h", bytes);
      ASSERT_EQ(Make("MCU=" + mcu).status, 0) << Contents(dir_ / "make.err");
      std::string figures;
      const std::vector<Shown> shown =
          Run(Elf(), "--mcu " + mcu + (mcu == "attiny85" ? " --cs B0 " : " --cs B2 ") + sign.Chain(),
              f.playsTheShow ? Seconds(frames) + 1 : 3, &figures);
      EXPECT_TRUE(ShowsTheError(shown, frames, f, sign, kToleranceUs)) << mcu;
      // Refreshed like a picture, so that a module powered late shows it too.
      EXPECT_EQ(figures, "# controls ok: intensity 4\n") << f.name << " " << mcu;
    }
  }
}

// What the sign shows when the program hangs after the first picture due
// `hangMs` into the show: the show up to that picture; one watchdog reset
// within 2 s, and dark at once (the board sets the modules up again); then
// the show from its start, on time, with no second hang. `figures`: the
// chain's "#" lines.
void ExpectRestart(const std::vector<Shown>& shown, const std::string& figures,
                   const std::vector<CFrame>& frames, const Sign& sign, long long hangMs,
                   long long toleranceUs) {
  const std::vector<Due> due = Schedule(frames, sign, 2);
  std::size_t hung = 1;
  while (hung < due.size() && due[hung].ms < hangMs) ++hung;
  ASSERT_LT(hung + 1, shown.size()) << "no restart";
  EXPECT_TRUE(ShowsOnTime(std::vector<Shown>(shown.begin(), shown.begin() + static_cast<long>(hung) + 1),
                          std::vector<Due>(due.begin(), due.begin() + static_cast<long>(hung) + 1),
                          toleranceUs));
  const Shown& restart = shown[hung + 1];
  EXPECT_EQ(Hex(restart.leds), Hex(due[0].leds)) << "the restart sets the modules up dark";
  const long long stood = restart.us - shown[hung].us;
  EXPECT_GE(stood, 1000000) << "the watchdog bit before its second";
  EXPECT_LE(stood, 2000000) << "no restart within 2 s";
  long long resetUs = -1;
  ASSERT_EQ(std::sscanf(figures.c_str(), "# reset %lld\n", &resetUs), 1) << figures;
  EXPECT_GE(resetUs, shown[hung].us + 1000000) << figures;
  EXPECT_LE(resetUs, restart.us) << figures;
  EXPECT_EQ(figures.substr(figures.find('\n') + 1), "# controls ok: intensity 4\n") << "one reset only";
  EXPECT_TRUE(ShowsOnTime(std::vector<Shown>(shown.begin() + static_cast<long>(hung) + 1, shown.end()),
                          Schedule(frames, sign, 1), toleranceUs));
}

class Hang : public Max7219, public ::testing::WithParamInterface<const char*> {};

TEST_P(Hang, RestartsTheShowWithin2Seconds) {
  const std::string mcu = GetParam();
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make("MCU=" + mcu + " CFLAGS='-Werror -DRUNLINE_TEST_HANG=1500'").status, 0)
      << Contents(dir_ / "make.err");
  const Sign sign;
  std::string figures;
  const std::vector<Shown> shown =
      Run(Elf(), "--mcu " + mcu + (mcu == "attiny85" ? " --cs B0 " : " --cs B2 ") + sign.Chain(),
          Seconds(frames) + 4, &figures);
  ExpectRestart(shown, figures, frames, sign, 1500, kToleranceUs);
}

INSTANTIATE_TEST_SUITE_P(Max7219, Hang, ::testing::Values("atmega328p", "attiny85"));

TEST_F(Max7219, TheArduinoSketchShowsTheErrorAndRestartsAfterAHang) {
  // On a simulated Uno: a show that is none, and a hang 1.5 s into the show.
  const std::vector<CFrame> frames = Export("--effect 1");
  const std::vector<std::uint8_t> good = ShowBytes(dir_ / "show.h");
  auto build = [&](const std::string& name, const std::vector<std::uint8_t>& show, const std::string& flags) {
    const fs::path sketch = dir_ / name / "Max7219";
    fs::create_directories(sketch);
    fs::copy_file(RUNLINE_SOURCE_DIR "/firmware/examples/Max7219/Max7219.ino", sketch / "Max7219.ino");
    WriteShow(sketch / "runline_show.h", show);
    const CommandResult r = RunCommand("RUNLINE_SKETCH_FLAGS='" + flags +
                                           "' " RUNLINE_SOURCE_DIR "/tests/firmware/arduino_build.sh " +
                                           sketch.string() + " uno " + (dir_ / name / "uno").string(),
                                       dir_ / "build.err");
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return dir_ / name / "uno" / "Max7219.ino.elf";
  };
  const Sign sign;
  std::vector<std::uint8_t> bad = good;
  kFaults[0].spoil(bad);
  const fs::path refused = build("refused", bad, "");
  std::string figures;
  EXPECT_TRUE(ShowsTheError(Run(refused, "--mcu atmega328p --cs B2 " + sign.Chain(), 3, &figures), frames,
                            kFaults[0], sign, 2000));
  EXPECT_EQ(figures, "# controls ok: intensity 4\n");

  const fs::path hangs = build("hangs", good, "-DRUNLINE_TEST_HANG=1500");
  // millis() steps by 1 or 2 ms (1.024 ms a tick).
  figures.clear();
  const std::vector<Shown> shown =
      Run(hangs, "--mcu atmega328p --cs B2 " + sign.Chain(), Seconds(frames) + 4, &figures);
  ExpectRestart(shown, figures, frames, sign, 1500, 2000);
}

}  // namespace
}  // namespace runline::testing
