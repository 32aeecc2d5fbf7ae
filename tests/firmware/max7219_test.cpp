// The MAX7219 example and the Arduino sketch on a simulated board driving a
// model of a chain of MAX7219 modules (max7219_chain, written from the
// chip's datasheet and the module model, not from the example): the LEDs
// show runline-export's frames (--format c) on time for every module layout
// and chain direction, chain length and window, board and clock (the
// ATtiny85 on its USI as well); a module
// powered late comes right; make rebuilds what changed and refuses what
// cannot work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/c_header.h"
#include "support/command.h"

namespace runline {
namespace {

namespace fs = std::filesystem;
using testing::CFrame;
using testing::CommandResult;
using testing::Contents;
using testing::ReadCHeader;
using testing::RunCommand;

const std::string kExample = RUNLINE_SOURCE_DIR "/firmware/max7219";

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
};

struct Due {
  long long ms = 0;  // from the first frame
  Leds leds;
};

// What a sign shows of a frame: the window's columns; the 8th row, and
// modules beyond the picture, dark.
Leds OnTheSign(const Frame& frame, const Sign& s) {
  const int width = 8 * s.modules;
  const int first = s.window == "left" ? 0 : s.window == "right" ? 96 - width : (96 - width) / 2;
  Leds leds(static_cast<std::size_t>(width), 0);
  for (int x = 0; x < width; ++x) {
    if (x + first >= 0 && x + first < 96) leds[static_cast<std::size_t>(x)] = frame[x + first] & 0x7F;
  }
  return leds;
}

// What the sign should show from power-up: dark, then the frames each for
// its duration (the last of a whole show for 2 s), then the first `again`
// frames once more; a picture equal to the one before merges into it.
std::vector<Due> Schedule(const std::vector<CFrame>& frames, const Sign& s, std::size_t again) {
  std::vector<Due> due{{-1, Leds(8 * static_cast<std::size_t>(s.modules), 0)}};
  long long t = 0;
  auto add = [&](const CFrame& f) {
    Leds leds = OnTheSign(f.frame, s);
    if (leds != due.back().leds) due.push_back({t, std::move(leds)});
    t += f.ms ? f.ms : 2000;
  };
  for (const CFrame& f : frames) add(f);
  for (std::size_t i = 0; i < again && i < frames.size(); ++i) add(frames[i]);
  return due;
}

std::string Hex(const Leds& leds) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : leds) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

// Whether the sign showed the due pictures in order, each within
// `toleranceUs` of its time (counted from the first picture after the dark
// start); from `fromMs` on only, when given.
::testing::AssertionResult ShowsOnTime(const std::vector<Shown>& shown, const std::vector<Due>& due,
                                       long long toleranceUs, long long fromMs = 0) {
  if (shown.size() < 2 || due.size() < 2) {
    return ::testing::AssertionFailure() << shown.size() << " pictures shown, " << due.size() << " due";
  }
  if (shown[0].leds != due[0].leds) return ::testing::AssertionFailure() << "the sign did not start dark";
  const long long t0 = shown[1].us - due[1].ms * 1000;
  std::size_t i = 1, k = 1;
  if (fromMs > 0) {
    while (i < due.size() && due[i].ms < fromMs) ++i;
    while (i < due.size() && k < shown.size() && shown[k].us - t0 < due[i].ms * 1000 - toleranceUs) ++k;
  }
  long long worst = 0;
  for (; i < due.size(); ++i, ++k) {
    if (k == shown.size()) {
      return ::testing::AssertionFailure() << "the sign stopped at picture " << k << " of " << due.size();
    }
    if (shown[k].leds != due[i].leds) {
      return ::testing::AssertionFailure()
             << "at " << shown[k].us - t0 << " us the sign showed\n  " << Hex(shown[k].leds)
             << "\nfor the picture due at " << due[i].ms << " ms:\n  " << Hex(due[i].leds);
    }
    const long long late = shown[k].us - t0 - due[i].ms * 1000;
    worst = std::max(worst, std::abs(late));
    if (std::abs(late) > toleranceUs) {
      return ::testing::AssertionFailure()
             << "the picture due at " << due[i].ms << " ms came " << late << " us late";
    }
  }
  return ::testing::AssertionSuccess() << due.size() - 1 << " pictures, each within " << worst << " us";
}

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
      const std::size_t space = line.find(' ');
      Shown s;
      s.us = std::stoll(line.substr(0, space));
      for (std::size_t at = space + 1; at + 1 < line.size(); at += 2) {
        s.leds.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(at, 2), nullptr, 16)));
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

// ---------------------------------------------------------------------------
// Every layout of the module model, fed from either end; the presets by name.

struct LayoutCase {
  const char* name;
  Sign sign;
  const char* settings;  // make's
};

// Names, not bytes, in the tests' names.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layouts : public Max7219, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, ShowTheFramesAndTheTestPattern) {
  const LayoutCase& c = GetParam();
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make(c.settings).status, 0) << Contents(dir_ / "make.err");
  std::string figures;
  const std::vector<Shown> shown = Run(Elf(), c.sign.Chain(), Seconds(frames), &figures);
  EXPECT_TRUE(ShowsOnTime(shown, Schedule(frames, c.sign, 2), kToleranceUs));
  EXPECT_EQ(figures, "# controls ok: intensity 4\n");

  // The test pattern: on each module, three LEDs along its top edge from
  // the top-left corner, and its place from the board (1, 2, ...) in binary
  // along the bottom row, 1 at the right.
  ASSERT_EQ(Make(std::string(c.settings) + " PATTERN=1").status, 0) << Contents(dir_ / "make.err");
  const std::vector<Shown> pattern = Run(Elf(), c.sign.Chain(), 1);
  ASSERT_FALSE(pattern.empty());
  Leds want(96, 0);
  for (int m = 0; m < 12; ++m) {
    const int at = 8 * (c.sign.entry == "left" ? m : 11 - m);
    for (int col = 0; col < 8; ++col) {
      want[static_cast<std::size_t>(at + col)] = static_cast<std::uint8_t>(
          (col < 3 ? 0x01 : 0) | (col >= 2 && ((m + 1) >> (7 - col)) & 1 ? 0x80 : 0));
    }
  }
  EXPECT_EQ(Hex(pattern.back().leds), Hex(want));
}

Sign Layout(const char* digits, int reverseColumns, int reverseRows, const char* entry) {
  Sign s;
  s.digits = digits, s.reverseColumns = reverseColumns, s.reverseRows = reverseRows, s.entry = entry;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Max7219, Layouts,
    ::testing::Values(
        // The presets, from the modules' documented diagrams.
        LayoutCase{"fc16", Layout("rows", 0, 0, "right"), "MODULE=fc16"},
        LayoutCase{"parola", Layout("rows", 1, 0, "right"), "MODULE=parola"},
        LayoutCase{"icstation", Layout("rows", 1, 1, "right"), "MODULE=icstation"},
        LayoutCase{"generic", Layout("columns", 1, 1, "right"), "MODULE=generic"},
        LayoutCase{"rows_0_0_left", Layout("rows", 0, 0, "left"), "ENTRY=left"},
        LayoutCase{"rows_1_0_left", Layout("rows", 1, 0, "left"), "MODULE=parola ENTRY=left"},
        LayoutCase{"rows_0_1_left", Layout("rows", 0, 1, "left"),
                   "DIGITS=rows REVERSE_COLUMNS=0 REVERSE_ROWS=1 ENTRY=left"},
        LayoutCase{"rows_0_1_right", Layout("rows", 0, 1, "right"),
                   "DIGITS=rows REVERSE_COLUMNS=0 REVERSE_ROWS=1 ENTRY=right"},
        LayoutCase{"rows_1_1_left", Layout("rows", 1, 1, "left"),
                   "DIGITS=rows REVERSE_COLUMNS=1 REVERSE_ROWS=1 ENTRY=left"},
        LayoutCase{"columns_0_0_left", Layout("columns", 0, 0, "left"),
                   "DIGITS=columns REVERSE_COLUMNS=0 REVERSE_ROWS=0 ENTRY=left"},
        LayoutCase{"columns_0_0_right", Layout("columns", 0, 0, "right"), "DIGITS=columns"},
        LayoutCase{"columns_1_0_left", Layout("columns", 1, 0, "left"),
                   "DIGITS=columns REVERSE_COLUMNS=1 REVERSE_ROWS=0 ENTRY=left"},
        LayoutCase{"columns_1_0_right", Layout("columns", 1, 0, "right"), "MODULE=generic REVERSE_ROWS=0"},
        LayoutCase{"columns_0_1_left", Layout("columns", 0, 1, "left"),
                   "DIGITS=columns REVERSE_COLUMNS=0 REVERSE_ROWS=1 ENTRY=left"},
        LayoutCase{"columns_0_1_right", Layout("columns", 0, 1, "right"),
                   "DIGITS=columns REVERSE_COLUMNS=0 REVERSE_ROWS=1 ENTRY=right"},
        LayoutCase{"columns_1_1_left", Layout("columns", 1, 1, "left"), "MODULE=generic ENTRY=left"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(Max7219, TheChainModelSeesAWrongLayout) {
  // The FC-16 build on modules fed from the left, and on modules with a
  // column per digit: neither shows the show.
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make("MODULE=fc16").status, 0) << Contents(dir_ / "make.err");
  for (const Sign& wired : {Layout("rows", 0, 0, "left"), Layout("columns", 0, 0, "right")}) {
    const ::testing::AssertionResult r =
        ShowsOnTime(Run(Elf(), wired.Chain(), Seconds(frames)), Schedule(frames, wired, 0), kToleranceUs);
    EXPECT_FALSE(r) << wired.Chain();
    EXPECT_NE(std::string(r.message()).find("the sign showed"), std::string::npos) << r.message();
  }
}

// ---------------------------------------------------------------------------
// Fewer modules show a window of the picture; more leave the rest dark.

struct WindowCase {
  int modules;
  const char* window;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.modules << " " << c.window; }

class Windows : public Max7219, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(Windows, ShowTheirPartOfThePicture) {
  Sign sign;
  sign.modules = GetParam().modules;
  sign.window = GetParam().window;
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make("MODULES=" + std::to_string(sign.modules) + " WINDOW=" + sign.window).status, 0)
      << Contents(dir_ / "make.err");
  std::string figures;
  EXPECT_TRUE(ShowsOnTime(Run(Elf(), sign.Chain(), Seconds(frames), &figures), Schedule(frames, sign, 2),
                          kToleranceUs));
  EXPECT_EQ(figures, "# controls ok: intensity 4\n");
}

INSTANTIATE_TEST_SUITE_P(Max7219, Windows,
                         ::testing::Values(WindowCase{4, "left"}, WindowCase{4, "centre"},
                                           WindowCase{4, "right"}, WindowCase{1, "right"},
                                           WindowCase{16, "centre"}, WindowCase{32, "left"}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                           return std::to_string(info.param.modules) + "_" + info.param.window;
                         });

// ---------------------------------------------------------------------------
// The boards, each on its own pins, and the clocks.

struct BoardCase {
  const char* mcu;
  const char* cs;  // the chip select's pin on port B
};

void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.mcu; }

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

INSTANTIATE_TEST_SUITE_P(Max7219, Boards,
                         ::testing::Values(BoardCase{"atmega328p", "B2"}, BoardCase{"atmega168", "B2"},
                                           BoardCase{"atmega2560", "B0"}, BoardCase{"atmega32u4", "B6"}),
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

// ---------------------------------------------------------------------------
// The ATtiny85: the USI for the SPI, timer 0 for the clock, 512 bytes of RAM.

struct TinyCase {
  const char* name;
  Sign sign;
  const char* settings;  // make's, besides MCU=attiny85
  int mhz;
};

void PrintTo(const TinyCase& c, std::ostream* os) { *os << c.name; }

class Attiny85 : public Max7219, public ::testing::WithParamInterface<TinyCase> {};

Sign Window(int modules, const char* window) {
  Sign s;
  s.modules = modules, s.window = window;
  return s;
}

TEST_P(Attiny85, PlaysOnItsUsi) {
  const TinyCase& c = GetParam();
  const std::vector<CFrame> frames = Export("--effect 1");
  ASSERT_EQ(Make(std::string("MCU=attiny85 ") + c.settings).status, 0) << Contents(dir_ / "make.err");
  std::string figures;
  const std::vector<Shown> shown =
      Run(Elf(), "--mcu attiny85 --cs B0 --hz " + std::to_string(c.mhz) + "000000 " + c.sign.Chain(),
          Seconds(frames), &figures);
  EXPECT_TRUE(ShowsOnTime(shown, Schedule(frames, c.sign, 2), kToleranceUs));
  EXPECT_EQ(figures, "# controls ok: intensity 4\n");
}

INSTANTIATE_TEST_SUITE_P(
    Max7219, Attiny85,
    ::testing::Values(
        TinyCase{"fc16_16MHz", Sign{}, "", 16}, TinyCase{"fc16_8MHz", Sign{}, "F_CPU=8000000UL", 8},
        TinyCase{"generic_left", Layout("columns", 1, 1, "left"), "MODULE=generic ENTRY=left", 16},
        TinyCase{"4_right", Window(4, "right"), "MODULES=4 WINDOW=right", 16},
        // The most modules whose digits leave the stack its room.
        TinyCase{"28_left_8MHz", Window(28, "left"), "MODULES=28 WINDOW=left F_CPU=8000000UL", 8}),
    [](const ::testing::TestParamInfo<TinyCase>& info) { return std::string(info.param.name); });

struct TinyShowCase {
  const char* name;
  const char* span;  // runline-export's: presses or a part; empty: the whole show
  const char* settings = "";
  int mhz = 16;
};

void PrintTo(const TinyShowCase& c, std::ostream* os) { *os << c.name; }

class Attiny85Show : public Max7219, public ::testing::WithParamInterface<TinyShowCase> {};

TEST_P(Attiny85Show, EveryFrameOnTime) {
  const std::string span = GetParam().span;
  const std::vector<CFrame> frames = Export(span);
  const CommandResult made = Make(std::string("MCU=attiny85 ") + GetParam().settings);
  ASSERT_EQ(made.status, 0) << Contents(dir_ / "make.err");
  const Sign sign;
  std::string figures;
  // Seconds enough for the first frames once more.
  const std::vector<Shown> shown =
      Run(Elf(), "--mcu attiny85 --cs B0 --hz " + std::to_string(GetParam().mhz) + "000000 " + sign.Chain(),
          Seconds(frames) + 3, &figures);
  EXPECT_TRUE(ShowsOnTime(shown, Schedule(frames, sign, 3), kToleranceUs));
  EXPECT_EQ(figures, "# controls ok: intensity 4\n");
}

INSTANTIATE_TEST_SUITE_P(Max7219, Attiny85Show,
                         ::testing::Values(TinyShowCase{"whole", ""},
                                           TinyShowCase{"pressed_again", "--press-at 0,5000,5003,30000"},
                                           TinyShowCase{"whole_8MHz", "", "F_CPU=8000000UL", 8}),
                         [](const ::testing::TestParamInfo<TinyShowCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Max7219, TheAttiny85RefusesAShowTooBigWithItsSize) {
  // An 8000-byte show: too big beside the program, by the program's size.
  Export("--effect 1");
  ASSERT_EQ(Make("MCU=attiny85").status, 0) << Contents(dir_ / "make.err");
  const std::string small = Contents(dir_ / "show.h");
  const std::size_t at = small.find("#define RUNLINE_SHOW_SIZE ") + 26;
  const long smallShow = std::stol(small.substr(at));
  const CommandResult size =
      RunCommand("avr-size -A " + Elf().string() +
                 " | awk '$1 == \".text\" || $1 == \".data\" { s += $2 } END { print s }'");
  ASSERT_EQ(size.status, 0);
  const long program = std::stol(size.out);
  std::ofstream(dir_ / "show.h") << "#include <avr/pgmspace.h>\n#include <stdint.h>\n"
                                    "#define RUNLINE_SHOW_SIZE 8000u\n"
                                    "static const uint8_t runline_show[RUNLINE_SHOW_SIZE] PROGMEM = {1};\n";
  const CommandResult r = Make("MCU=attiny85");
  EXPECT_NE(r.status, 0);
  // The program's bytes besides the show, give or take the byte that
  // aligns the code after an odd-sized show.
  const std::string tail =
      " bytes with the 8000-byte show do not fit the attiny85's 8192: take a shorter show (TEXT=..., "
      "RUNLINE_SHOW=...)\n";
  const std::string line = r.err.substr(0, r.err.find('\n') + 1);
  ASSERT_EQ(line.rfind("runline_max7219: ", 0), 0u) << r.err;
  ASSERT_GE(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << r.err;
  EXPECT_NEAR(std::stol(line.substr(17)), program - smallShow + 8000, 1) << r.err;
  EXPECT_FALSE(fs::exists(Elf()));
}

// ---------------------------------------------------------------------------
// The whole show; a module that comes up late.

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

// ---------------------------------------------------------------------------
// make: what changed is rebuilt, nothing else; settings that cannot work stop
// the build with a message.

TEST_F(Max7219, MakeRebuildsOnEveryChangeAndOnlyThen) {
  Export("--effect 1");
  auto built = [&](const std::string& settings) {
    const fs::file_time_type before = fs::exists(Elf()) ? fs::last_write_time(Elf()) : fs::file_time_type{};
    const CommandResult r = Make(settings);
    EXPECT_EQ(r.status, 0) << settings << ": " << r.err;
    return fs::last_write_time(Elf()) != before;
  };
  EXPECT_TRUE(built(""));
  EXPECT_FALSE(built("")) << "nothing changed";
  EXPECT_TRUE(built("MODULES=4"));
  EXPECT_FALSE(built("MODULES=4"));
  EXPECT_TRUE(built("")) << "back to the default";
  std::ofstream(dir_ / "other.h") << Contents(dir_ / "show.h");
  EXPECT_TRUE(built("RUNLINE_SHOW=" + (dir_ / "other.h").string()));
  EXPECT_TRUE(built("")) << "back to the first show";
  std::ofstream(dir_ / "show.h", std::ios::app) << "\n";
  EXPECT_TRUE(built("")) << "the show changed";
  EXPECT_TRUE(built("MODULE=generic ENTRY=left"));
  EXPECT_TRUE(built("MODULE=generic ENTRY=right"));
  EXPECT_TRUE(built("F_CPU=8000000UL"));

  // Settings in CFLAGS, as an IDE or a user sets them: no clash with the
  // Makefile's, and -Os stays (the same size as without CFLAGS).
  ASSERT_EQ(Make("", "plain").status, 0);
  ASSERT_EQ(Make("CFLAGS='-Werror -DRUNLINE_MODULES=4'", "cflags").status, 0) << Contents(dir_ / "make.err");
  EXPECT_EQ(Contents(dir_ / "make.err"), "");
  ASSERT_EQ(Make("MODULES=4", "modules").status, 0);
  EXPECT_EQ(Contents(dir_ / "cflags" / "runline_max7219.hex"),
            Contents(dir_ / "modules" / "runline_max7219.hex"));
  const CommandResult flash =
      RunCommand("make -s -n -C " + kExample + " O=" + (dir_ / "plain").string() +
                 " RUNLINE_SHOW=" + (dir_ / "show.h").string() + " CFLAGS=-Wall flash");
  EXPECT_NE(flash.out.find(" -Os "), std::string::npos) << flash.out;
}

TEST_F(Max7219, MakeExportsTheDefaultShowWithYourWords) {
  // An exporter that plays effect 1 alone (to be quick) and notes its
  // arguments.
  const fs::path exporter = dir_ / "export.sh";
  std::ofstream(exporter) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >" << (dir_ / "args").string() << "\nexec "
                          << RUNLINE_EXPORT_BIN << " --effect 1 \"$@\"\n";
  fs::permissions(exporter, fs::perms::owner_all);
  auto make = [&](const std::string& settings) {
    return RunCommand("make -s -C " + kExample + " O=" + (dir_ / "build").string() +
                          " RUNLINE_EXPORT=" + exporter.string() + " CFLAGS=-Werror " + settings,
                      dir_ / "make.err");
  };
  const fs::path show = dir_ / "build" / "runline_show.h";
  // Quotes, an apostrophe and a dollar: they reach the exporter as they are.
  const std::string words = "\"Да\" 'n' $X";
  ASSERT_EQ(make("TEXT='\"Да\" '\\''n'\\'' $X'").status, 0) << Contents(dir_ / "make.err");
  EXPECT_NE(Contents(dir_ / "args").find("\n--text\n" + words + "\n"), std::string::npos)
      << Contents(dir_ / "args");
  ASSERT_EQ(RunCommand(exporter.string() + " --format packed --text '" +
                       std::string("\"Да\" '\\''n'\\'' $X") + "' -o " + (dir_ / "want.h").string())
                .status,
            0);
  EXPECT_EQ(Contents(show), Contents(dir_ / "want.h"));
  const fs::file_time_type built = fs::last_write_time(Elf());
  ASSERT_EQ(make("TEXT='\"Да\" '\\''n'\\'' $X'").status, 0);
  EXPECT_EQ(fs::last_write_time(Elf()), built) << "the same words: nothing to do";

  ASSERT_EQ(make("").status, 0) << Contents(dir_ / "make.err");
  EXPECT_EQ(Contents(dir_ / "args").find("--text"), std::string::npos) << "the show's own words again";
  EXPECT_NE(fs::last_write_time(Elf()), built);

  const CommandResult refused = make("TEXT=a€");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("is not on the sign"), std::string::npos) << refused.err;
  const CommandResult both = make("TEXT=a RUNLINE_SHOW=" + show.string());
  EXPECT_NE(both.status, 0);
  EXPECT_NE(both.err.find("TEXT makes the show: not with RUNLINE_SHOW"), std::string::npos) << both.err;
}

TEST_F(Max7219, MakeRefusesWhatCannotWork) {
  Export("--effect 1");
  const struct {
    const char* settings;
    const char* message;
  } cases[] = {
      {"MCU=atmega8", "MCU must be atmega328p, atmega168, atmega2560, atmega32u4 or attiny85"},
      {"MCU=attiny84", "MCU must be atmega328p, atmega168, atmega2560, atmega32u4 or attiny85"},
      {"MCU=attiny85 F_CPU=12000000UL",
       "F_CPU=12000000UL: an ATtiny85 runs at 16000000UL (PLL) or 8000000UL"},
      {"MCU=attiny85 MODULES=32",
       "bytes of static RAM leave the stack less than its 112 of the attiny85's 512: fewer MODULES"},
      {"MODULE=max7221", "MODULE=max7221: one of fc16 generic parola icstation"},
      {"DIGITS=diagonal", "DIGITS=diagonal: one of rows columns"},
      {"ENTRY=top", "ENTRY=top: one of left right"},
      {"REVERSE_ROWS=yes", "REVERSE_ROWS=yes: one of 0 1"},
      {"MODULES=0", "MODULES=0: one of 1 2"},
      {"MODULES=33", "MODULES=33: one of 1 2"},
      {"WINDOW=middle", "WINDOW=middle: one of left centre right"},
      {"INTENSITY=16", "INTENSITY=16: one of 0 1"},
      {"CFLAGS=-DRUNLINE_MODULES=40", "RUNLINE_MODULES: 1 to 32 modules"},
      {"CFLAGS=-DRUNLINE_DIGITS=rows", "RUNLINE_DIGITS: RUNLINE_DIGITS_ROWS or RUNLINE_DIGITS_COLUMNS"},
      {"F_CPU=14745600UL", "F_CPU must be a multiple of 8 kHz"},
  };
  for (const auto& c : cases) {
    const CommandResult r = Make(c.settings);
    EXPECT_NE(r.status, 0) << c.settings;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.settings << ": " << r.err;
    EXPECT_FALSE(fs::exists(Elf())) << c.settings;
  }
  // make flash writes what it builds, with the usual bootloader of each MCU,
  // or a USBasp on a bare ATtiny85; make fuses sets that one's clock.
  const std::string hex = Elf().replace_extension(".hex").string();
  const struct {
    const char* make;
    std::string avrdude;
  } flashes[] = {
      {"MCU=atmega328p PORT=/nonexistent/port flash",
       "avrdude -p atmega328p -c arduino -P /nonexistent/port -b 115200 -U flash:w:" + hex + ":i"},
      {"MCU=atmega168 PORT=/nonexistent/port flash",
       "avrdude -p atmega168 -c arduino -P /nonexistent/port -b 19200 -U flash:w:" + hex + ":i"},
      {"MCU=atmega2560 PORT=/nonexistent/port flash",
       "avrdude -p atmega2560 -c wiring -P /nonexistent/port -b 115200 -U flash:w:" + hex + ":i"},
      {"MCU=atmega32u4 PORT=/nonexistent/port flash",
       "avrdude -p atmega32u4 -c avr109 -P /nonexistent/port -b 57600 -U flash:w:" + hex + ":i"},
      {"MCU=attiny85 flash", "avrdude -p attiny85 -c usbasp -U flash:w:" + hex + ":i"},
      {"MCU=attiny85 PROGRAMMER=stk500v1 PORT=/nonexistent/port BAUD=19200 flash",
       "avrdude -p attiny85 -c stk500v1 -P /nonexistent/port -b 19200 -U flash:w:" + hex + ":i"},
      {"MCU=attiny85 fuses", "avrdude -p attiny85 -c usbasp -U lfuse:w:0xf1:m"},
      {"MCU=attiny85 F_CPU=8000000UL fuses", "avrdude -p attiny85 -c usbasp -U lfuse:w:0xe2:m"},
  };
  for (const auto& f : flashes) {
    const CommandResult r = RunCommand("make -s -n -C " + kExample + " O=" + (dir_ / "build").string() +
                                       " RUNLINE_SHOW=" + (dir_ / "show.h").string() + " " + f.make);
    EXPECT_NE(r.out.find(f.avrdude), std::string::npos) << f.make << ": " << r.out;
  }
  const CommandResult fuses = RunCommand("make -s -C " + kExample + " fuses", dir_ / "fuses.err");
  EXPECT_NE(fuses.status, 0);
  EXPECT_NE(fuses.err.find("make fuses is for MCU=attiny85"), std::string::npos) << fuses.err;
}

// ---------------------------------------------------------------------------
// The Arduino library's sketch, built against Debian's Arduino core.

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
}  // namespace runline
