// runline-export --upload through the boards' real bootloaders, each run in
// simavr behind a pseudo-terminal (support/board_sim.c): the flash then
// holds what --format hex says, byte for byte, the image the board room's
// player tests play; avrdude writing that hex gives the same flash; and
// what a person reads when the port or the board is not the one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/board_sim_run.h"
#include "support/command.h"

namespace runline::testing {
namespace {

namespace fs = std::filesystem;

class UploadExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kOptiboot)) GTEST_SKIP() << "arduino-core-avr's bootloaders are not installed";
    dir_ = fs::temp_directory_path() / ("runline_upload_export_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // The board's image as --format hex writes it; no images, no test.
    if (Export("--board uno --format hex -o " + (dir_ / "probe.hex").string()).status != 0)
      GTEST_SKIP() << "this build carries no board images";
  }
  void TearDown() override { fs::remove_all(dir_); }

  CommandResult Export(const std::string& args) const {
    return RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args, dir_ / "stderr.txt");
  }
  // The image --format hex writes for `args`, as bytes from address 0.
  std::string Image(const std::string& args) const {
    const fs::path hex = dir_ / "image.hex", bin = dir_ / "image.bin";
    EXPECT_EQ(Export(args + " --format hex -o " + hex.string()).status, 0) << args;
    EXPECT_EQ(RunCommand("avr-objcopy -I ihex -O binary " + hex.string() + " " + bin.string()).status, 0);
    return Contents(bin);
  }
  static bool Holds(const std::string& flash, const std::string& image) {
    return !image.empty() && flash.size() >= image.size() && flash.compare(0, image.size(), image) == 0;
  }

  fs::path dir_;
};

// Each bootloader: written, verified, started; what it did said in lines
// of its own (no bar: standard output is no terminal).
TEST_F(UploadExport, WritesTheShowAndItsSettingsThroughEachBootloader) {
  const std::string show = "--show " + std::string(RUNLINE_SOURCE_DIR) + "/examples/shop.txt";
  struct Case {
    std::string args, mcu, boot, says;
  } cases[] = {
      {show + " --board uno", "atmega328p", kOptiboot, "at 115 200 baud, signature 1E 95 0F (ATmega328P)"},
      {"--board nano-old --module generic --modules 8 --entry left", "atmega328p", kOldNano,
       "at 57 600 baud, signature 1E 95 0F (ATmega328P)"},
      {show + " --board mega --intensity 15 --window left --modules 6", "atmega2560", kMega,
       "at 115 200 baud, signature 1E 98 01 (ATmega2560)"},
      {"--board uno --pattern --modules 5", "atmega328p", kOptiboot, "signature 1E 95 0F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string image = Image(c.args);
    Sim sim(RUNLINE_BOARD_SIM, dir_, c.mcu, c.boot);
    const CommandResult r = Export(c.args + " --upload " + sim.Pty());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("connecting\nwriting\nverifying\nstarting\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("written and verified in"), std::string::npos) << r.out;
    EXPECT_TRUE(Holds(sim.Stop(), image));
  }
}

TEST_F(UploadExport, AvrdudeWritingTheHexGivesTheSameFlash) {
  const std::string args = "--board uno --text Привет --module parola --modules 4";
  const fs::path hex = dir_ / "sign.hex";
  ASSERT_EQ(Export(args + " --format hex -o " + hex.string()).status, 0);
  std::string ours, theirs;
  {
    Sim sim(RUNLINE_BOARD_SIM, dir_, "atmega328p", kOptiboot);
    ASSERT_EQ(Export(args + " --upload " + sim.Pty()).status, 0);
    ours = sim.Stop();
  }
  {
    Sim sim(RUNLINE_BOARD_SIM, dir_, "atmega328p", kOptiboot);
    const CommandResult r = RunCommand("avrdude -C /etc/avrdude.conf -c arduino -p m328p -b 115200 -P " +
                                       sim.Pty() + " -U flash:w:" + hex.string() + ":i 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    theirs = sim.Stop();
  }
  EXPECT_TRUE(Holds(ours, Image(args)));
  EXPECT_EQ(ours, theirs);
}

// Bad input: one line, status 2, nothing on standard output, nothing sent.
TEST_F(UploadExport, RefusesWhatIsNoSerialPortBeforeWriting) {
  const fs::path file = dir_ / "file", fifo = dir_ / "fifo";
  std::ofstream(file) << "x";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(file, dir_ / "link");
  for (const fs::path& p : {file, fifo, dir_, dir_ / "link"}) {
    const CommandResult r = Export("--board uno --upload " + p.string());
    EXPECT_EQ(r.status, 2) << p;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("is not a serial port"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << p;
  }
}

// A failed write: one line in a person's words, status 1.
TEST_F(UploadExport, SaysWhyAWriteFailed) {
  {
    // No bootloader: the application, our own player, has the port.
    const fs::path app = dir_ / "app.hex";
    ASSERT_EQ(Export("--board uno --format hex -o " + app.string()).status, 0);
    Sim sim(RUNLINE_BOARD_SIM, dir_, "atmega328p", "", app.string());
    const CommandResult r = Export("--board uno --upload " + sim.Pty());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "runline-export: No bootloader answered at 115 200 baud: is another program using the port? is it "
        "the right board?\n");
  }
  {
    // The Uno's bootloader on an ATmega168: another signature.
    Sim sim(RUNLINE_BOARD_SIM, dir_, "atmega168", kBootloaders + "optiboot/optiboot_atmega168.hex");
    const CommandResult r = Export("--board uno --upload " + sim.Pty());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("1E 94 06"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not the ATmega328P of the Arduino Uno"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  {
    const CommandResult r = Export("--board mega --upload " + (dir_ / "gone").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("is the board plugged in?"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace runline::testing
