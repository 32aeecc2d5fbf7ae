// The MAX7219 example's make: what changed is rebuilt, nothing else; the
// default show with a person's own words; settings that cannot work stop the
// build with a message; make flash and make fuses as they would run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "firmware/max7219_fixture.h"

namespace runline::testing {
namespace {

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

// A first-time owner: the exporter is not installed but scripts/run built
// it in the tree, and the show file is named from where make was called
// (make -C moves to the example's folder). Without the exporter anywhere,
// one line says how to give it.
TEST_F(Max7219, MakeFindsTheTreesExporterAndTakesPathsFromTheCaller) {
  // The example in a tree of its own, with an exporter in build-release/
  // that notes its arguments.
  const fs::path tree = dir_ / "tree", caller = dir_ / "caller";
  for (const char* part : {"max7219", "src"}) {
    fs::create_directories(tree / "firmware" / part);
    fs::copy(fs::path(RUNLINE_SOURCE_DIR) / "firmware" / part, tree / "firmware" / part,
             fs::copy_options::recursive);
  }
  fs::create_directories(caller);
  std::ofstream(caller / "myshop.txt") << "1 ОК\n";
  // A PATH without runline-export, as a first-time owner has.
  const std::string path = "env PATH=/usr/bin:/bin ";
  if (RunCommand(path + "sh -c 'command -v runline-export'").status == 0)
    GTEST_SKIP() << "runline-export is installed in /usr/bin";
  auto make = [&](const std::string& settings) {
    return RunCommand("cd " + caller.string() + " && " + path + "make -s -C ../tree/firmware/max7219 O=" +
                          (dir_ / "build").string() + " CFLAGS=-Werror " + settings,
                      dir_ / "make.err");
  };
  const CommandResult none = make("SHOW=myshop.txt");
  EXPECT_NE(none.status, 0);
  EXPECT_NE(none.err.find("runline-export makes the show; it is not on the PATH and scripts/run has not "
                          "built it: give RUNLINE_EXPORT=/path/to/runline-export (or run scripts/run once)"),
            std::string::npos)
      << none.err;
  EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 1) << none.err;

  const fs::path exporter = tree / "build-release" / "runline-export";
  fs::create_directories(exporter.parent_path());
  std::ofstream(exporter) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >" << (dir_ / "args").string() << "\nexec "
                          << RUNLINE_EXPORT_BIN << " \"$@\"\n";
  fs::permissions(exporter, fs::perms::owner_all);
  ASSERT_EQ(make("SHOW=myshop.txt").status, 0) << Contents(dir_ / "make.err");
  EXPECT_NE(Contents(dir_ / "args").find("--show\n" + (caller / "myshop.txt").string() + "\n"),
            std::string::npos)
      << Contents(dir_ / "args");
  ASSERT_EQ(RunCommand(std::string(RUNLINE_EXPORT_BIN) + " --format packed --show " +
                       (caller / "myshop.txt").string() + " -o " + (dir_ / "want.h").string())
                .status,
            0);
  EXPECT_EQ(Contents(dir_ / "build" / "runline_show.h"), Contents(dir_ / "want.h"));

  // A packed show named from the caller's folder is built in as it is.
  fs::copy_file(dir_ / "want.h", caller / "other.h");
  std::ofstream(caller / "other.h", std::ios::app) << "// changed\n";
  ASSERT_EQ(make("RUNLINE_SHOW=other.h").status, 0) << Contents(dir_ / "make.err");
  EXPECT_NE(Contents(dir_ / "build" / "command").find((caller / "other.h").string()), std::string::npos);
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
      // Deeper repeats beside all 32 modules take the stack's room.
      {"MCU=attiny85 MODULES=32 CFLAGS=-DRUNLINE_MAX_DEPTH=10",
       "bytes of static RAM leave the stack less than its 88 of the attiny85's 512: fewer MODULES"},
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
      {"SPI_HZ=12000000", "SPI_HZ=12000000: the chain's clock in Hz, 1 to 10000000"},
      {"SPI_HZ=8MHz", "SPI_HZ=8MHz: the chain's clock in Hz, 1 to 10000000"},
      {"SPI_HZ=100000", "SPI_HZ must be F_CPU / 128 or more"},
      {"MCU=attiny85 F_CPU=8000000UL SPI_HZ=50000", "SPI_HZ must be F_CPU / 128 or more"},
      {"BAUD=19200", "BAUD=19200: make flash's speed is UPLOAD_BAUD"},
  };
  for (const auto& c : cases) {
    const CommandResult r = Make(c.settings);
    EXPECT_NE(r.status, 0) << c.settings;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.settings << ": " << r.err;
    EXPECT_FALSE(fs::exists(Elf())) << c.settings;
  }
  // make flash writes what it builds, with the usual bootloader of each MCU,
  // or a USBasp on a bare ATtiny85; make fuses sets that one's clock and its
  // brown-out detection (BODLEVEL 100: 4.3 V at 16 MHz; 101: 2.7 V at 8).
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
      {"MCU=attiny85 PROGRAMMER=stk500v1 PORT=/nonexistent/port UPLOAD_BAUD=19200 flash",
       "avrdude -p attiny85 -c stk500v1 -P /nonexistent/port -b 19200 -U flash:w:" + hex + ":i"},
      {"MCU=attiny85 fuses", "avrdude -p attiny85 -c usbasp -U lfuse:w:0xf1:m -U hfuse:w:0xdc:m\n"},
      {"MCU=attiny85 F_CPU=8000000UL fuses",
       "avrdude -p attiny85 -c usbasp -U lfuse:w:0xe2:m -U hfuse:w:0xdd:m\n"},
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

}  // namespace
}  // namespace runline::testing
