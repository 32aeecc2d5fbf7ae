// serial://: the sign's columns in checked frames (live/serial_frame.h) to a
// board's receiver over its USB serial port, set raw at the line's speed.
// The port never blocks the show: a frame the port's buffer cannot take
// whole is dropped and counted, as a datagram is.
#include "live/serial.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/numbers.h"
#include "live/link.h"
#include "live/protocols.h"
#include "live/serial_frame.h"

namespace runline::live {

namespace {

// The speeds a terminal can be set to by name, from the usual boards' up.
constexpr std::array<std::pair<int, speed_t>, 12> kSpeeds{{{9600, B9600},
                                                           {19200, B19200},
                                                           {38400, B38400},
                                                           {57600, B57600},
                                                           {115200, B115200},
                                                           {230400, B230400},
                                                           {460800, B460800},
                                                           {500000, B500000},
                                                           {576000, B576000},
                                                           {921600, B921600},
                                                           {1000000, B1000000},
                                                           {2000000, B2000000}}};

std::optional<speed_t> SpeedOf(int baud) {
  for (const auto& [b, speed] : kSpeeds) {
    if (b == baud) return speed;
  }
  return std::nullopt;
}

class SerialPort final : public Transport {
 public:
  // Opens the terminal device, refusing anything else (a regular file
  // would otherwise be written to), and sets it raw at `baud`.
  SerialPort(const LiveTarget& target, int baud) {
    const std::string where = target.Describe();
    auto fail = [&](const std::string& why) {
      if (fd_ >= 0) ::close(fd_);
      return LiveError(where + ": " + why);
    };
    struct stat st {};
    if (::stat(target.device.c_str(), &st) != 0) {
      throw fail(errno == ENOENT ? "no such device (is the board plugged in?)" : std::strerror(errno));
    }
    if (!S_ISCHR(st.st_mode)) throw fail("not a serial port (a terminal device)");
    fd_ = ::open(target.device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw fail(std::strerror(errno));
    termios tty{};
    if (!::isatty(fd_) || ::tcgetattr(fd_, &tty) != 0) throw fail("not a serial port (a terminal device)");
    ::cfmakeraw(&tty);
    tty.c_cflag |= CLOCAL | CREAD;
    tty.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    const speed_t speed = *SpeedOf(baud);
    if (::cfsetispeed(&tty, speed) != 0 || ::cfsetospeed(&tty, speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tty) != 0) {
      throw fail("cannot set it raw at " + std::to_string(baud) + " baud: " + std::strerror(errno));
    }
  }
  ~SerialPort() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Send(std::size_t, Datagram frame) override {
    const ssize_t n = ::write(fd_, frame.data(), frame.size());
    if (n == static_cast<ssize_t>(frame.size())) {
      CountSent();
      return true;
    }
    // A frame cut short is one the board drops: it finds the next marker.
    CountDropped(n >= 0 ? EAGAIN : errno);
    return false;
  }

 private:
  int fd_ = -1;
};

using Clock = std::chrono::steady_clock;

double NowMs() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

class SerialLink final : public PictureLink {
 public:
  SerialLink(std::unique_ptr<Transport> port, int baud) : PictureLink(std::move(port)), line_(baud) {}
  void Send(const Picture& picture) override {
    if (const auto frame = line_.Offer(SerialFrame(picture.frame), NowMs())) out()(0, *frame);
  }
  std::optional<Clock::time_point> WaitingDue() const override {
    const std::optional<double> due = line_.WaitingDueMs();
    if (!due) return std::nullopt;
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(*due)));
  }
  void SendWaiting() override {
    if (const auto frame = line_.TakeWaiting(NowMs())) out()(0, *frame);
  }
  // The board keeps the last picture: it goes if it was waiting.
  void End(const Picture&) override {
    if (const auto frame = line_.TakeWaiting(NowMs(), true)) out()(0, *frame);
  }

 private:
  SerialLine line_;
};

constexpr std::string_view kSerialKeys[] = {"baud"};

std::unique_ptr<PictureLink> MakeSerialLink(const LiveSettings& settings, std::string&) {
  const int baud = OptionsOf<SerialOptions>(settings.target).baud;
  return std::make_unique<SerialLink>(std::make_unique<SerialPort>(settings.target, baud), baud);
}

}  // namespace

void SerialOptions::Read(std::string_view, std::string_view value) {
  const std::optional<std::int64_t> n = WholeNumberIn(value, 1, kSpeeds.back().first);
  if (!n || !SpeedOf(static_cast<int>(*n))) {
    std::string speeds;
    for (const auto& [b, speed] : kSpeeds) speeds += (speeds.empty() ? "" : ", ") + std::to_string(b);
    throw LiveError("baud " + Quoted(value) + " is not one of " + speeds);
  }
  baud = static_cast<int>(*n);
}

extern const ProtocolEntry kSerialProtocol = {
    .scheme = "serial",
    .defaultPort = 0,
    .device = true,
    .form = "serial:///dev/PORT[?baud=N]",
    .help = R"(                          serial:///dev/PORT[?baud=N]          a board's USB serial
                                                               port running runline's
                                                               receiver, at N baud
                                                               (default 115200)
)",
    .queryKeys = kSerialKeys,
    .queryHint = "baud=N",
    .newOptions = NewOptions<SerialOptions>,
    .makeLink = MakeSerialLink,
};

}  // namespace runline::live
