// Writing through the boards' real bootloaders, each run in simavr behind a
// pseudo-terminal (support/board_sim.c), and through a stand-in of
// Caterina's AVR109 commands: what the flash holds afterwards, whether the
// application starts at once, and what a person reads when it goes wrong.
#include "cli/upload.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/command.h"

namespace runline::cli {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kBootloaders = "/usr/share/arduino/hardware/arduino/avr/bootloaders/";
const std::string kOptiboot = kBootloaders + "optiboot/optiboot_atmega328.hex";
const std::string kOldNano = kBootloaders + "atmega/ATmegaBOOT_168_atmega328.hex";
const std::string kMega = kBootloaders + "stk500v2/stk500boot_v2_mega2560.hex";
const std::string kMega1280 = kBootloaders + "atmega/ATmegaBOOT_168_atmega1280.hex";

const board::Board& B(std::string_view name) { return *board::FindBoard(name); }

// An application of `size` bytes whose first instruction jumps onto itself
// (simavr then stops the chip, and says when), then bytes of no pattern.
Bytes Image(std::size_t size, std::uint32_t seed = 1) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    image[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  image[0] = 0xFF;
  image[1] = 0xCF;
  return image;
}

// The bytes as Intel HEX, for avrdude.
void WriteHex(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file);
  char line[80];
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    const std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
    unsigned sum = static_cast<unsigned>(n + (at >> 8) + (at & 0xFF));
    int len = std::snprintf(line, sizeof line, ":%02zX%04zX00", n, at);
    for (std::size_t i = 0; i < n; ++i) {
      len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len), "%02X", bytes[at + i]);
      sum += bytes[at + i];
    }
    out << line << std::hex;
    std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out << line;
  }
  out << ":00000001FF\n";
}

// A simulated board: board_sim running until it is stopped.
class SimBoard {
 public:
  SimBoard(const fs::path& dir, const std::string& mcu, const std::string& boot, const std::string& app = {})
      : dir_(dir) {
    fs::remove(dir_ / "pty");
    pid_ = fork();
    if (pid_ == 0) {
      const int out = ::open((dir_ / "sim.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      std::vector<std::string> args = {RUNLINE_BOARD_SIM,
                                       "--mcu",
                                       mcu,
                                       "--pty",
                                       (dir_ / "pty").string(),
                                       "--flash",
                                       (dir_ / "flash.bin").string()};
      if (!boot.empty()) args.insert(args.end(), {"--boot", boot});
      if (!app.empty()) args.insert(args.end(), {"--app", app});
      args.push_back("120");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500 && Path().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~SimBoard() { Stop(); }

  std::string Path() const {
    std::string p = testing::Contents(dir_ / "pty");
    while (!p.empty() && p.back() == '\n') p.pop_back();
    return p;
  }

  // Ends the run: what it printed.
  std::string Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return testing::Contents(dir_ / "sim.out");
  }

  Bytes Flash() {
    Stop();
    const std::string f = testing::Contents(dir_ / "flash.bin");
    return Bytes(f.begin(), f.end());
  }

  // Waits (a few seconds at most) for a line beginning with `prefix`.
  std::string WaitFor(const std::string& prefix) {
    for (int i = 0; i < 500; ++i) {
      std::istringstream lines(testing::Contents(dir_ / "sim.out"));
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) return line;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kOptiboot)) GTEST_SKIP() << "arduino-core-avr's bootloaders are not installed";
    dir_ = fs::temp_directory_path() / ("runline_upload_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static bool Holds(const Bytes& flash, const Bytes& image) {
    return flash.size() >= image.size() && std::equal(image.begin(), image.end(), flash.begin());
  }

  fs::path dir_;
};

TEST_F(UploadTest, AvrdudeWritesThroughTheSimulatedBoard) {
  SimBoard sim(dir_, "atmega328p", kOptiboot);
  const Bytes image = Image(3000);
  WriteHex(dir_ / "image.hex", image);
  const testing::CommandResult r =
      testing::RunCommand("avrdude -C /etc/avrdude.conf -c arduino -p m328p -b 115200 -P " + sim.Path() +
                              " -U flash:w:" + (dir_ / "image.hex").string() + ":i 2>&1",
                          {});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(sim.WaitFor("# application"), "");
  EXPECT_TRUE(Holds(sim.Flash(), image));
}

// Each bootloader: written, verified, left at once (the application starts
// within 100 ms of the last byte), the flash holding the image.
TEST_F(UploadTest, WritesThroughEachBootloader) {
  struct Case {
    const char* board;
    const char* mcu;
    std::string boot;
    int baud;
    std::array<std::uint8_t, 3> signature;
  } cases[] = {{"uno", "atmega328p", kOptiboot, 115200, {0x1E, 0x95, 0x0F}},
               {"nano-old", "atmega328p", kOldNano, 57600, {0x1E, 0x95, 0x0F}},
               {"mega", "atmega2560", kMega, 115200, {0x1E, 0x98, 0x01}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    SimBoard sim(dir_, c.mcu, c.boot);
    const Bytes image = Image(1300, static_cast<std::uint32_t>(c.baud));
    std::vector<board::Phase> phases;
    const UploadReport report = UploadToBoard(sim.Path(), B(c.board), image, [&](const board::Progress& p) {
      if (phases.empty() || phases.back() != p.phase) phases.push_back(p.phase);
    });
    EXPECT_EQ(report.baud, c.baud);
    EXPECT_EQ(report.signature, c.signature);
    const std::size_t page = static_cast<std::size_t>(B(c.board).pageBytes);
    EXPECT_EQ(report.bytes, (image.size() + page - 1) / page * page);
    EXPECT_EQ(phases, (std::vector{board::Phase::kConnecting, board::Phase::kWriting,
                                   board::Phase::kVerifying, board::Phase::kLeaving, board::Phase::kDone}));
    // The application's start, and how long after the host's last byte.
    std::istringstream started(sim.WaitFor("# application"));
    std::string hash, word;
    long long at = 0, after = -1;
    started >> hash >> word >> at >> after;
    EXPECT_GE(after, 0);
    EXPECT_LT(after, 100'000) << "microseconds from the last byte to the application";
    EXPECT_TRUE(Holds(sim.Flash(), image));
  }
}

// A Nano with the older bootloader: no answer at 115 200, then at 57 600.
TEST_F(UploadTest, NanoFallsBackToTheOlderBootloadersRate) {
  SimBoard sim(dir_, "atmega328p", kOldNano);
  const Bytes image = Image(400);
  const UploadReport report = UploadToBoard(sim.Path(), B("nano"), image);
  EXPECT_EQ(report.baud, 57600);
  EXPECT_TRUE(Holds(sim.Flash(), image));
}

// What a person reads when the board is not what was asked for.
TEST_F(UploadTest, RefusesABoardThatIsNotTheOneAskedFor) {
  struct Case {
    const char* board;
    const char* mcu;
    std::string boot, app;
    std::string message;
  } cases[] = {
      // The application runs and answers nothing of the protocol.
      {"uno", "atmega328p", "", "app",
       "No bootloader answered at 115 200 baud: is another program using the port? "
       "is it the right board?"},
      {"nano", "atmega328p", "", "app", "No bootloader answered at 115 200 and 57 600 baud"},
      // Another chip under the same protocol and rate.
      {"nano-old", "atmega1280", kMega1280, "",
       "The chip on the board is an unknown chip (signature 1E 97 03), not the ATmega328P of the Arduino "
       "Nano "
       "(old bootloader): is it the right board?"},
  };
  WriteHex(dir_ / "app.hex", Image(256));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    SimBoard sim(dir_, c.mcu, c.boot, c.app.empty() ? "" : (dir_ / "app.hex").string());
    try {
      UploadToBoard(sim.Path(), B(c.board), Image(256));
      ADD_FAILURE() << "written";
    } catch (const UploadError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

// A write cut in the middle leaves the board in its bootloader: the next
// one goes through.
TEST_F(UploadTest, AWriteCancelledInTheMiddleIsFollowedByAGoodOne) {
  SimBoard sim(dir_, "atmega328p", kOptiboot);
  const Bytes image = Image(2000);
  std::atomic<bool> cancel = false;
  try {
    UploadToBoard(
        sim.Path(), B("uno"), image,
        [&](const board::Progress& p) {
          if (p.phase == board::Phase::kWriting && p.bytesDone >= 1000) cancel = true;
        },
        &cancel);
    ADD_FAILURE() << "not cancelled";
  } catch (const UploadError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cancelled", 0), 0u) << e.what();
  }
  EXPECT_EQ(UploadToBoard(sim.Path(), B("uno"), image).bytes, 2048u);
  EXPECT_TRUE(Holds(sim.Flash(), image));
}

}  // namespace
}  // namespace runline::cli
