// The MAX7219 example on every module layout and chain direction, and on
// fewer or more modules than the picture's twelve: the LEDs show
// runline-export's frames on time, and the test pattern marks each module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/max7219_fixture.h"

namespace runline::testing {
namespace {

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

}  // namespace
}  // namespace runline::testing
