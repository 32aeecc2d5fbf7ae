// SerialPort against pseudo-terminals of the test's own and copies of
// devices made in a temporary folder (never a device of the machine's): what
// is no serial port is refused without being opened, a port is held alone
// and given back as it was found, any rate is set, and messages quote the
// path.
#include "live/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "live/termios2_probe.h"

namespace {

namespace fs = std::filesystem;
using runline::live::SerialPort;
using runline::live::SerialPortError;

// A pseudo-terminal: the test holds both ends.
struct Pty {
  int master = -1, slave = -1;
  std::string name;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    name = ::ptsname(master);
    slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    CloseMaster();
  }
  void CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
};

// What SerialPort::Open throws for `path`; empty when it opens.
std::string Refusal(const fs::path& path, int baud = 115200) {
  try {
    SerialPort::Open(path.string(), baud);
  } catch (const SerialPortError& e) {
    return e.what();
  }
  return "";
}

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-port-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    ASSERT_GE(::inotify_add_watch(watch_, dir_.c_str(), IN_OPEN), 0);
  }
  void TearDown() override {
    ::close(watch_);
    fs::remove_all(dir_);
  }
  // A copy of the character device MAJOR:MINOR in the folder; none where
  // this test may not make devices.
  std::optional<fs::path> Device(const std::string& name, unsigned major, unsigned minor) const {
    const fs::path path = dir_ / name;
    if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(major, minor)) != 0) return std::nullopt;
    return path;
  }
  // The names in the folder that something opened since the last call.
  std::set<std::string> Opened() const {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) names.insert(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }
  fs::path dir_;
  int watch_ = -1;
};

// Opening a device may do something (a watchdog's arms a reboot): what is
// not a terminal, and the person's own terminals, are refused from their
// numbers and /sys alone, never opened.
TEST_F(SerialPortTest, WhatIsNoSerialPortIsRefusedWithoutBeingOpened) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  std::ofstream(dir_ / "notes.txt") << "keep me\n";
  struct Case {
    std::string name;
    std::optional<fs::path> path;
    std::string why;
  };
  const Case cases[] = {
      {"fifo", dir_ / "fifo", "is not a serial port (a terminal device)"},
      {"notes.txt", dir_ / "notes.txt", "is not a serial port (a terminal device)"},
      {"null", Device("null", 1, 3), "is not a serial port (a mem device), so it was not opened"},
      {"tty", Device("tty", 5, 0), "is the terminal this program runs in, not a serial port"},
      {"console", Device("console", 5, 1), "is the system console, not a serial port"},
      {"ptmx", Device("ptmx", 5, 2), "is the pseudo-terminals' multiplexer, not a serial port"},
      {"tty1", Device("tty1", 4, 1), "is a virtual console, not a serial port"},
  };
  Opened();  // the test's own
  for (const Case& c : cases) {
    if (!c.path) continue;  // no mknod here (not root): the FIFO and the file still run
    EXPECT_EQ(Refusal(*c.path), "'" + c.path->string() + "' " + c.why);
    EXPECT_THROW(runline::live::CheckSerialPortPath(c.path->string()), SerialPortError) << c.name;
  }
  EXPECT_EQ(Opened(), std::set<std::string>{});
  // The watch does see an open: the refusals above opened nothing.
  if (cases[2].path) {
    ::close(::open(cases[2].path->c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(Opened(), std::set<std::string>{"null"});
  }
  std::ifstream notes(dir_ / "notes.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "keep me\n");
}

TEST_F(SerialPortTest, ThisProcesssControllingTerminalIsRefused) {
  Pty pty;
  const fs::path link = dir_ / "mine";
  fs::create_symlink(pty.name, link);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A session of its own whose controlling terminal is the pty's slave.
    if (::setsid() < 0) ::_exit(3);
    const int fd = ::open(pty.name.c_str(), O_RDWR);
    if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(3);
    const std::string why = Refusal(link);
    ::_exit(why == "'" + link.string() + "' is the terminal this program runs in, not a serial port" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A link to a pseudo-terminal, and a copy of its device, are ports; one
// held is refused to a second opener until it is given back, settings and
// all.
TEST_F(SerialPortTest, APortIsHeldAloneAndGivenBackAsItWasFound) {
  Pty pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  const fs::path link = dir_ / "ttyLINK";
  fs::create_symlink(pty.name, link);
  EXPECT_NO_THROW(runline::live::CheckSerialPortPath(link.string())) << "a port passes the checks";
  {
    SerialPort port = SerialPort::Open(link.string(), 57600);
    EXPECT_EQ(Refusal(link), "'" + link.string() + "' is in use by another program");
    EXPECT_EQ(Refusal(pty.name), "'" + pty.name + "' is in use by another program");
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB | CLOCAL | CREAD), CS8 | CLOCAL | CREAD);
    EXPECT_EQ(cfgetospeed(&raw), B57600);
    SerialPort moved = std::move(port);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(Refusal(link), "'" + link.string() + "' is in use by another program");
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  SerialPort::Open(link.string(), 9600).Close();  // free again
  // A copy of the pty's device passes the checks (its major is a pty's,
  // which /sys does not list); the kernel opens a pty only in its own
  // file system.
  struct stat st {};
  ASSERT_EQ(::stat(pty.name.c_str(), &st), 0);
  if (const auto copy = Device("ttyCOPY", ::major(st.st_rdev), ::minor(st.st_rdev))) {
    EXPECT_EQ(Refusal(*copy).rfind("cannot open '" + copy->string() + "': ", 0), 0u) << Refusal(*copy);
  }
}

// Any rate from kMinBaud to kMaxBaud: the named ones, and 250 000 through
// the kernel's arbitrary rate, read back apart from the port's own code.
TEST_F(SerialPortTest, AnyRateIsSetTheNamedOnesAndTheOthers) {
  Pty pty;
  SerialPort port = SerialPort::Open(pty.name, 250000);
  EXPECT_EQ(runline::testing::OutputBaud(pty.slave), 250000);
  EXPECT_EQ(port.Baud(), 250000);
  for (const int baud : {300, 115200, 74880, 2000000, 4000000}) {
    port.SetBaud(baud);
    EXPECT_EQ(runline::testing::OutputBaud(pty.slave), baud);
  }
  port.SetBaud(115200);
  termios tty{};
  ASSERT_EQ(::tcgetattr(pty.slave, &tty), 0);
  EXPECT_EQ(cfgetospeed(&tty), B115200);
  for (const int baud : {0, 299, 4000001}) {
    EXPECT_THROW(port.SetBaud(baud), SerialPortError) << baud;
  }
  try {
    port.SetBaud(50);
  } catch (const SerialPortError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot set '" + pty.name + "' to 50 baud: the rate is from 300 to 4000000");
  }
}

// A path's control characters never reach the person's terminal.
TEST_F(SerialPortTest, MessagesQuoteThePath) {
  const fs::path odd = dir_ / "tty\x1b[2J\n";
  EXPECT_EQ(Refusal(odd), "no such device '" + dir_.string() + "/tty?[2J?' (is the board plugged in?)");
  std::ofstream(odd) << "";
  EXPECT_EQ(Refusal(odd), "'" + dir_.string() + "/tty?[2J?' is not a serial port (a terminal device)");
}

// A pseudo-terminal has no modem lines: SetLines says so and the port goes
// on. Bytes go both ways; once the far end is gone, both ways fail as gone.
TEST_F(SerialPortTest, APortWithoutModemLinesGoesOnAndOneThatGoesAwayFailsAsGone) {
  Pty pty;
  SerialPort port = SerialPort::Open(pty.name, 115200);
  EXPECT_FALSE(port.SetLines(false, false));
  EXPECT_FALSE(port.SetLines(true, true));
  const std::uint8_t frame[] = {0xA5, 0x5A, 0x00, 0x0A, 0x03};
  port.Write(frame);
  std::uint8_t got[8] = {};
  EXPECT_EQ(::read(pty.master, got, sizeof got), 5);
  EXPECT_EQ(::write(pty.master, "ok", 2), 2);
  EXPECT_EQ(port.Read(got, 1000), 2u);
  EXPECT_EQ(got[0], 'o');
  EXPECT_EQ(port.Read(got, 0), 0u);
  EXPECT_EQ(::write(pty.master, "junk", 4), 4);
  ::usleep(20000);
  port.DiscardInput();
  EXPECT_EQ(port.Read(got, 0), 0u);

  pty.CloseMaster();
  for (const bool writing : {true, false}) {
    try {
      if (writing) {
        port.WriteSome(frame);
      } else {
        port.Read(got, 100);
      }
      ADD_FAILURE() << (writing ? "wrote" : "read") << " through a port whose far end is gone";
    } catch (const SerialPortError& e) {
      EXPECT_TRUE(e.Gone()) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("'" + pty.name + "' went away (unplugged?): ", 0), 0u)
          << e.what();
    }
  }
}

}  // namespace
