// The MAX7219 example on the ATtiny85: the USI for the SPI, timer 0 for the
// clock, 512 bytes of RAM; the whole show on time, and a show too big for
// its flash refused with its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/max7219_fixture.h"

namespace runline::testing {
namespace {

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
        // All the modules a chain takes.
        TinyCase{"32_left_8MHz", Window(32, "left"), "MODULES=32 WINDOW=left F_CPU=8000000UL", 8}),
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

TEST_F(Max7219, TheAttiny85TakesAll32ModulesAndNoMore) {
  // The whole show on all 32 modules: the stack the program takes (the
  // chain model's deepest, the clock's interrupt included) stays within the
  // room the Makefile keeps for it beside the static RAM. A 33rd module is
  // refused, as on every board. Sent to 32 modules over the USI, the show's
  // quickest pictures (5 ms apart, 47 s in) keep their time too.
  const std::vector<CFrame> frames = Export("");
  ASSERT_EQ(Make("MCU=attiny85 MODULES=32 WINDOW=left").status, 0) << Contents(dir_ / "make.err");
  const Sign sign = Window(32, "left");
  std::string figures;
  const std::vector<Shown> shown =
      Run(Elf(), "--figures --mcu attiny85 --cs B0 " + sign.Chain(), Seconds(frames), &figures);
  EXPECT_TRUE(ShowsOnTime(shown, Schedule(frames, sign, 1), kToleranceUs));
  const std::size_t at = figures.find("# stack ");
  ASSERT_NE(at, std::string::npos) << figures;
  const long stack = std::stol(figures.substr(at + 8));
  const CommandResult size = RunCommand(
      "avr-size -A " + Elf().string() +
      " | awk '$1 == \".data\" || $1 == \".bss\" || $1 == \".noinit\" { s += $2 } END { print s }'");
  ASSERT_EQ(size.status, 0);
  const long ram = std::stol(size.out);

  // The Makefile's room for the stack, as it words a refusal.
  const CommandResult deeper = Make("MCU=attiny85 MODULES=32 CFLAGS=-DRUNLINE_MAX_DEPTH=10");
  const std::string words = " leave the stack less than its ";
  const std::size_t room = deeper.err.find(words);
  ASSERT_NE(room, std::string::npos) << deeper.err;
  const long reserve = std::stol(deeper.err.substr(room + words.size()));
  EXPECT_LE(stack, reserve) << "the Makefile keeps the stack too little room";
  EXPECT_LE(ram + reserve, 512) << "and yet it built";

  const CommandResult more = Make("MCU=attiny85 MODULES=33");
  EXPECT_NE(more.status, 0);
  EXPECT_NE(more.err.find("MODULES=33: one of 1 2"), std::string::npos) << more.err;
}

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
  // The program's bytes besides the show, give or take a few: the byte that
  // aligns the code after an odd-sized show, and the show's size, which the
  // link-time optimiser folds into the code.
  const std::string tail =
      " bytes with the 8000-byte show do not fit the attiny85's 8192: take a shorter show (TEXT=..., "
      "RUNLINE_SHOW=...)\n";
  const std::string line = r.err.substr(0, r.err.find('\n') + 1);
  ASSERT_EQ(line.rfind("runline_max7219: ", 0), 0u) << r.err;
  ASSERT_GE(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << r.err;
  EXPECT_NEAR(std::stol(line.substr(17)), program - smallShow + 8000, 16) << r.err;
  EXPECT_FALSE(fs::exists(Elf()));
}

}  // namespace
}  // namespace runline::testing
