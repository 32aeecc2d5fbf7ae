#include "live/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

#include "base/quoted.h"
#include "live/serial_baud.h"

namespace runline::live {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The rates a terminal can be set to by name; the rest go through the
// kernel's arbitrary rate (live/serial_baud.h).
constexpr std::array<std::pair<int, speed_t>, 23> kNamedRates{{
    {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},       {2400, B2400},
    {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {4000000, B4000000},
}};

std::optional<speed_t> NamedRate(int baud) {
  for (const auto& [rate, name] : kNamedRates) {
    if (rate == baud) return name;
  }
  return std::nullopt;
}

// The pseudo-terminals' slaves (/dev/pts/N) have these majors and no entry
// under /sys/dev/char.
constexpr unsigned kPtySlaveMajors[2] = {136, 143};
constexpr unsigned kTtyMajor = 5;             // /dev/tty 5:0, /dev/console 5:1, /dev/ptmx 5:2
constexpr unsigned kVirtualConsoleMajor = 4;  // /dev/tty0 .. /dev/tty63

// The device of this process's controlling terminal (/proc/self/stat's
// seventh field), none when it has none.
std::optional<dev_t> ControllingTerminal() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  long parent = 0, group = 0, session = 0, tty = 0;
  if (!(fields >> state >> parent >> group >> session >> tty) || tty == 0) return std::nullopt;
  const auto number = static_cast<unsigned long>(tty);
  return makedev((number >> 8) & 0xFFF, (number & 0xFF) | ((number >> 12) & 0xFFF00));
}

// The terminal this process talks to a person through: its controlling
// terminal, or the one its standard input, output or error is.
bool IsOwnTerminal(dev_t device) {
  if (ControllingTerminal() == device) return true;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (::isatty(fd) && ::fstat(fd, &st) == 0 && st.st_rdev == device) return true;
  }
  return false;
}

// Why the character device `device` is not to be opened as a board's port;
// empty when it is a terminal that may be. Decided from its numbers and
// /sys alone: opening a device may already do something.
std::string RefusalOf(dev_t device) {
  const unsigned major = ::major(device), minor = ::minor(device);
  if (major == kTtyMajor && minor == 0) return "is the terminal this program runs in, not a serial port";
  if (major == kTtyMajor && minor == 1) return "is the system console, not a serial port";
  if (major == kTtyMajor && minor == 2) return "is the pseudo-terminals' multiplexer, not a serial port";
  if (major == kVirtualConsoleMajor && minor < 64) return "is a virtual console, not a serial port";
  if (IsOwnTerminal(device)) return "is the terminal this program runs in, not a serial port";
  if (major >= kPtySlaveMajors[0] && major <= kPtySlaveMajors[1]) return "";
  const fs::path entry =
      fs::path("/sys/dev/char") / (std::to_string(major) + ":" + std::to_string(minor)) / "subsystem";
  std::error_code error;
  const fs::path subsystem = fs::read_symlink(entry, error);
  if (error) return "is not a serial port (a device the system lists as no terminal), so it was not opened";
  if (subsystem.filename() != "tty") {
    return "is not a serial port (a " + subsystem.filename().string() + " device), so it was not opened";
  }
  return "";
}

// A descriptor closed when it goes.
struct OwnedFd {
  int fd = -1;
  explicit OwnedFd(int f) : fd(f) {}
  OwnedFd(OwnedFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  OwnedFd& operator=(OwnedFd&&) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The file `path` names, links followed, as an O_PATH descriptor: it names
// the file without opening the device, so it is checked first; the port is
// then opened through it, and a path changed meanwhile cannot slip another
// device in.
OwnedFd CheckedDevice(std::string_view path) {
  const std::string quoted = Quoted(path);
  OwnedFd named(::open(std::string(path).c_str(), O_PATH | O_CLOEXEC));
  if (named.fd < 0) {
    const int error = errno;
    if (error == ENOENT)
      throw SerialPortError("no such device " + quoted + " (is the board plugged in?)", error);
    throw SerialPortError("cannot reach " + quoted + ": " + std::strerror(error), error);
  }
  struct stat st {};
  if (::fstat(named.fd, &st) != 0)
    throw SerialPortError("cannot reach " + quoted + ": " + std::strerror(errno), errno);
  if (!S_ISCHR(st.st_mode)) throw SerialPortError(quoted + " is not a serial port (a terminal device)");
  if (const std::string why = RefusalOf(st.st_rdev); !why.empty()) throw SerialPortError(quoted + " " + why);
  return named;
}

// Opens the device the checked descriptor names.
int OpenChecked(const OwnedFd& named) {
  const std::string through = "/proc/self/fd/" + std::to_string(named.fd);
  return ::open(through.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Takes the open port for this program alone: the lock stops a second
// sender of ours (root passes TIOCEXCL by), TIOCEXCL other programs. A port
// another program already holds exclusively is refused.
bool TakeExclusively(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  int held = 0;
  if (::ioctl(fd, TIOCGEXCL, &held) == 0 && held) return false;
  ::ioctl(fd, TIOCEXCL);
  return true;
}

constexpr int kCloseDrainMs = 2000;

int MsLeft(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

void CheckSerialPortPath(std::string_view path) { CheckedDevice(path); }

bool SerialPortError::Gone() const { return error_ == EIO || error_ == ENXIO || error_ == ENODEV; }

SerialPort SerialPort::Open(std::string_view path, int baud) {
  const int fd = OpenChecked(CheckedDevice(path));
  if (fd < 0) {
    const int error = errno;
    if (error == EBUSY) throw SerialPortError(Quoted(path) + " is in use by another program", error);
    throw SerialPortError("cannot open " + Quoted(path) + ": " + std::strerror(error), error);
  }
  SerialPort port{std::string(path), fd};
  if (!::isatty(fd)) throw SerialPortError(port.QuotedPath() + " is not a serial port (a terminal device)");
  if (!TakeExclusively(fd)) throw SerialPortError(port.QuotedPath() + " is in use by another program", EBUSY);
  port.exclusive_ = true;
  port.saved_ = std::make_unique<termios>();
  if (::tcgetattr(fd, port.saved_.get()) != 0) {
    port.saved_.reset();
    port.Fail("cannot read the settings of", errno);
  }
  port.MakeRaw();
  port.SetBaud(baud);
  return port;
}

SerialPort::SerialPort(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      baud_(other.baud_),
      saved_(std::move(other.saved_)),
      exclusive_(std::exchange(other.exclusive_, false)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    baud_ = other.baud_;
    saved_ = std::move(other.saved_);
    exclusive_ = std::exchange(other.exclusive_, false);
  }
  return *this;
}

SerialPort::~SerialPort() { Close(); }

void SerialPort::Close() {
  if (fd_ < 0) return;
  if (saved_) {
    // What is still on its way goes at the rate it was written at; a port
    // that does not drain (a slow rate, a stuck line) is waited for 2 s.
    Drain(kCloseDrainMs);
    ::tcsetattr(fd_, TCSANOW, saved_.get());
  }
  if (exclusive_) ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  exclusive_ = false;
  fd_ = -1;
  saved_.reset();
}

std::string SerialPort::QuotedPath() const { return Quoted(path_); }

void SerialPort::Fail(const std::string& doing, int error) const {
  if (SerialPortError(std::string(), error).Gone())
    throw SerialPortError(QuotedPath() + " went away (unplugged?): " + std::strerror(error), error);
  throw SerialPortError(doing + " " + QuotedPath() + ": " + std::strerror(error), error);
}

// Raw 8N1: every byte as it is, no flow control, the modem's carrier line
// ignored.
void SerialPort::MakeRaw() {
  termios tty{};
  if (::tcgetattr(fd_, &tty) != 0) Fail("cannot read the settings of", errno);
  ::cfmakeraw(&tty);
  tty.c_cflag |= CLOCAL | CREAD | CS8;
  tty.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  tty.c_iflag &= ~(IXON | IXOFF | IXANY);
  tty.c_cc[VMIN] = 0;
  tty.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_, TCSANOW, &tty) != 0) Fail("cannot set raw", errno);
}

void SerialPort::SetBaud(int baud) {
  if (baud < kMinBaud || baud > kMaxBaud) {
    throw SerialPortError("cannot set " + QuotedPath() + " to " + std::to_string(baud) +
                          " baud: the rate is from " + std::to_string(kMinBaud) + " to " +
                          std::to_string(kMaxBaud));
  }
  int error = 0;
  if (const std::optional<speed_t> named = NamedRate(baud)) {
    termios tty{};
    if (::tcgetattr(fd_, &tty) != 0 || ::cfsetispeed(&tty, *named) != 0 || ::cfsetospeed(&tty, *named) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tty) != 0)
      error = errno;
  } else {
    error = SetArbitraryBaud(fd_, baud);
  }
  if (error != 0) Fail("cannot set " + std::to_string(baud) + " baud on", error);
  // A driver may take a rate it can only come near: more than 3 % off,
  // the board would read garbage.
  const std::optional<int> made = ReadBaud(fd_);
  if (made && *made > 0 && std::abs(static_cast<double>(*made) - baud) > 0.03 * baud) {
    throw SerialPortError(QuotedPath() + " cannot make " + std::to_string(baud) + " baud (it comes to " +
                          std::to_string(*made) + ")");
  }
  baud_ = baud;
}

int SerialPort::Baud() const { return ReadBaud(fd_).value_or(baud_); }

bool SerialPort::SetLines(bool dtr, bool rts) {
  int lines = 0;
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) return false;
  lines = dtr ? lines | TIOCM_DTR : lines & ~TIOCM_DTR;
  lines = rts ? lines | TIOCM_RTS : lines & ~TIOCM_RTS;
  return ::ioctl(fd_, TIOCMSET, &lines) == 0;
}

std::size_t SerialPort::WriteSome(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
  if (n >= 0) return static_cast<std::size_t>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  Fail("cannot write to", errno);
}

void SerialPort::Write(std::span<const std::uint8_t> bytes) {
  const long long wireMs = baud_ > 0 ? static_cast<long long>(bytes.size()) * 10 * 1000 / baud_ : 0;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(1000 + wireMs);
  while (!bytes.empty()) {
    const std::size_t n = WriteSome(bytes);
    bytes = bytes.subspan(n);
    if (bytes.empty()) break;
    if (n > 0) continue;
    const int left = MsLeft(until);
    pollfd p{fd_, POLLOUT, 0};
    if (left == 0 || ::poll(&p, 1, left) == 0) {
      throw SerialPortError(QuotedPath() + " did not take what was written in " +
                            std::to_string(1000 + wireMs) + " ms");
    }
    if (p.revents & (POLLHUP | POLLERR)) Fail("cannot write to", EIO);
  }
}

bool SerialPort::Drain(int timeoutMs) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0) return true;
    if (Clock::now() >= until) return false;
    ::usleep(1000);
  }
}

std::size_t SerialPort::Read(std::span<std::uint8_t> into, int timeoutMs) {
  if (into.empty()) return 0;
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  if (ready < 0 && errno != EINTR) Fail("cannot read from", errno);
  if (ready <= 0) return 0;
  const ssize_t n = ::read(fd_, into.data(), into.size());
  if (n > 0) return static_cast<std::size_t>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  // Readable but nothing there: the far end hung up.
  Fail("cannot read from", n == 0 ? EIO : errno);
}

void SerialPort::DiscardInput() { ::tcflush(fd_, TCIFLUSH); }

}  // namespace runline::live
