// Writing through the boards' real bootloaders, each run in simavr behind a
// pseudo-terminal (support/board_sim.c), and through a stand-in of
// Caterina's AVR109 commands (no Caterina image is at hand): what the flash holds afterwards, whether the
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

#include "base/quoted.h"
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
  // `modules`: a chain of MAX7219 modules on the board's SPI.
  SimBoard(const fs::path& dir, const std::string& mcu, const std::string& boot, const std::string& app = {},
           int modules = 0)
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
      if (modules > 0) args.insert(args.end(), {"--modules", std::to_string(modules)});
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

// Caterina as boards.md describes its AVR109 commands, on a pseudo-terminal:
// the application until the port is closed at 1200 baud (the touch), then
// the bootloader, until it is told to leave.
class CaterinaStandIn {
 public:
  // `flipAt`: a flash byte that reads back wrong; `goneAt`: where a write
  // makes the port go away (as when the board is unplugged).
  explicit CaterinaStandIn(std::uint32_t flipAt = 0xFFFF, std::uint32_t goneAt = 0xFFFF)
      : flash_(0x7000, 0xFF), flipAt_(flipAt), goneAt_(goneAt) {
    int slave = -1;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    // A master shows POLLHUP only once a slave has been opened and closed.
    slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave >= 0) ::close(slave);
    thread_ = std::thread([this] { Serve(); });
  }
  ~CaterinaStandIn() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
  }
  const std::string& path() const { return path_; }
  const Bytes& flash() const { return flash_; }
  bool touched() const { return touched_; }
  bool left() const { return left_; }

 private:
  void Serve() {
    bool open = false;
    speed_t speed = B0;
    while (!stop_) {
      pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 5) < 0) return;
      const bool nowOpen = !(p.revents & POLLHUP);
      termios t;
      if (nowOpen && tcgetattr(master_, &t) == 0) speed = cfgetospeed(&t);
      if (open && !nowOpen && speed == B1200 && !bootloader_) bootloader_ = touched_ = true;
      open = nowOpen;
      std::uint8_t bytes[512];
      const ssize_t n = (p.revents & POLLIN) ? ::read(master_, bytes, sizeof bytes) : 0;
      if (n <= 0 || !bootloader_) continue;
      in_.insert(in_.end(), bytes, bytes + n);
      while (Command()) {
      }
    }
  }

  void Reply(Bytes bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }

  // One whole command from the input, answered; false while it is not all in.
  bool Command() {
    if (in_.empty()) return false;
    const std::uint8_t c = in_[0];
    std::size_t used = 1;
    if (c == 'A') {
      if (in_.size() < 3) return false;
      address_ = (in_[1] << 8 | in_[2]) * 2u;
      used = 3;
      Reply({'\r'});
    } else if (c == 'B' || c == 'g') {
      if (in_.size() < 4) return false;
      const std::size_t n = static_cast<std::size_t>(in_[1] << 8 | in_[2]);
      if (c == 'B' && in_.size() < 4 + n) return false;
      used = c == 'B' ? 4 + n : 4;
      if (c == 'B' && address_ >= goneAt_) {
        ::close(master_);
        master_ = -1;
        stop_ = true;
        return false;
      }
      if (c == 'B') {
        std::copy_n(in_.begin() + 4, n, flash_.begin() + address_);  // the page erased and written
        Reply({'\r'});
      } else {
        Bytes read(flash_.begin() + address_, flash_.begin() + address_ + n);
        if (flipAt_ >= address_ && flipAt_ < address_ + n) read[flipAt_ - address_] ^= 0x10;
        Reply(read);
      }
      address_ += static_cast<std::uint32_t>(n);
    } else if (c == 'S') {
      Reply({'C', 'A', 'T', 'E', 'R', 'I', 'N'});
    } else if (c == 's') {
      Reply({0x87, 0x95, 0x1E});
    } else if (c == 'b') {
      Reply({'Y', 0x00, 0x80});
    } else if (c == 'P' || c == 'L' || c == 'e' || c == 'E') {
      if (c == 'E') bootloader_ = false, left_ = true;
      Reply({'\r'});
    } else {
      Reply({'?'});
    }
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
  }

  int master_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_ = false, touched_ = false, left_ = false;
  bool bootloader_ = false;
  Bytes in_, flash_;
  std::uint32_t flipAt_, goneAt_;
  std::uint32_t address_ = 0;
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

// The sign's pictures, without their times, from the application's start.
std::vector<std::string> Pictures(const std::string& out, std::size_t count) {
  std::vector<std::string> pictures;
  std::istringstream lines(out.substr(std::min(out.size(), out.find("# application"))));
  for (std::string line; std::getline(lines, line) && pictures.size() < count;) {
    const std::size_t space = line.find(' ');
    if (line[0] != '#' && space != std::string::npos && line.find_first_not_of("0123456789") == space) {
      pictures.push_back(line.substr(space + 1));
    }
  }
  return pictures;
}

// The example of firmware/max7219, written by avrdude and by the uploader
// through Optiboot: the same flash, the same pictures on the chain.
TEST_F(UploadTest, AvrdudeAndTheUploaderGiveTheSameSign) {
  const testing::CommandResult built = testing::RunCommand(
      "make -s -C " RUNLINE_SOURCE_DIR "/firmware/max7219 O=" + dir_.string() +
      "/example RUNLINE_EXPORT=" RUNLINE_EXPORT_BIN " >/dev/null && avr-objcopy -I ihex -O binary " +
      (dir_ / "example/runline_max7219.hex").string() + " " + (dir_ / "example.bin").string());
  ASSERT_EQ(built.status, 0);
  const std::string bin = testing::Contents(dir_ / "example.bin");
  const Bytes image(bin.begin(), bin.end());
  std::vector<std::string> seen[2];
  for (int by = 0; by < 2; ++by) {
    SimBoard sim(dir_, "atmega328p", kOptiboot, "", 12);
    if (by == 0) {
      const testing::CommandResult r =
          testing::RunCommand("avrdude -C /etc/avrdude.conf -c arduino -p m328p -b 115200 -P " + sim.Path() +
                              " -U flash:w:" + (dir_ / "example/runline_max7219.hex").string() + ":i 2>&1");
      EXPECT_EQ(r.status, 0) << r.out;
    } else {
      UploadToBoard(sim.Path(), B("uno"), image);
    }
    sim.WaitFor("# application");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    seen[by] = Pictures(sim.Stop(), 10);
    EXPECT_TRUE(Holds(sim.Flash(), image)) << by;
  }
  ASSERT_EQ(seen[0].size(), 10u);
  EXPECT_NE(seen[0][5].find_first_not_of('0'), std::string::npos) << "the sign shows something";
  EXPECT_EQ(seen[1], seen[0]);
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

// The Leonardo's: the 1200-baud touch, then AVR109 on the bootloader's port.
TEST_F(UploadTest, WritesThroughAnAvr109Bootloader) {
  CaterinaStandIn caterina;
  const Bytes image = Image(700);
  const UploadReport report = UploadToBoard(caterina.path(), B("leonardo"), image);
  EXPECT_EQ(report.signature, (std::array<std::uint8_t, 3>{0x1E, 0x95, 0x87}));
  EXPECT_EQ(report.bytes, 768u);
  EXPECT_TRUE(caterina.touched());
  EXPECT_TRUE(caterina.left());
  EXPECT_TRUE(Holds(caterina.flash(), image));
}

// A write that goes wrong on the way says where, or that the port went.
TEST_F(UploadTest, SaysWhatWentWrongOnTheWay) {
  const Bytes image = Image(700);
  {
    CaterinaStandIn caterina(0x105);
    try {
      UploadToBoard(caterina.path(), B("leonardo"), image);
      ADD_FAILURE() << "verified";
    } catch (const UploadError& e) {
      char expected[80];
      std::snprintf(expected, sizeof expected, "Verify failed at address 0x0105: wrote 0x%02X, read 0x%02X.",
                    image[0x105], image[0x105] ^ 0x10);
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
  CaterinaStandIn unplugged(0xFFFF, 0x100);
  try {
    UploadToBoard(unplugged.path(), B("leonardo"), image);
    ADD_FAILURE() << "written";
  } catch (const UploadError& e) {
    EXPECT_EQ(std::string(e.what()), "The port is gone: " + Quoted(unplugged.path()) +
                                         " went away (unplugged?): Input/output error");
  }
}

}  // namespace
}  // namespace runline::cli
