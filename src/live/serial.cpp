// serial://: the sign's columns in checked frames (live/serial_frame.h) to a
// board's receiver over its USB serial port (live/serial_port.h), set raw at
// the line's speed.
// The port never blocks the show: a frame the port's buffer cannot take
// whole is dropped and counted, as a datagram is.
#include "live/serial.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/numbers.h"
#include "live/link.h"
#include "live/protocols.h"
#include "live/serial_frame.h"
#include "live/serial_port.h"

namespace runline::live {

namespace {

// The frames' way to the board: the port (live/serial_port.h) set raw at
// the line's rate. A port that goes away (unplugged) is gone for good: the
// frames after it are dropped unsent.
class SerialTransport final : public Transport {
 public:
  SerialTransport(const LiveTarget& target, int baud) : port_(OpenPort(target, baud)) {}

  bool Send(std::size_t, Datagram frame) override {
    if (Gone()) {
      CountDropped(GoneError());
      return false;
    }
    try {
      if (port_.WriteSome(frame) == frame.size()) {
        CountSent();
        return true;
      }
      // A frame cut short is one the board drops: it finds the next marker.
      CountDropped(EAGAIN);
    } catch (const SerialPortError& e) {
      CountDropped(e.error());
      if (e.Gone()) MarkGone(e.error(), "gone (unplugged?)");
    }
    return false;
  }
  std::string_view Unit() const override { return "frames"; }

 private:
  static SerialPort OpenPort(const LiveTarget& target, int baud) {
    try {
      return SerialPort::Open(target.device, baud);
    } catch (const SerialPortError& e) {
      throw LiveError(e.what());
    }
  }

  SerialPort port_;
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
  return std::make_unique<SerialLink>(std::make_unique<SerialTransport>(settings.target, baud), baud);
}

}  // namespace

void SerialOptions::Read(std::string_view, std::string_view value) {
  const std::optional<std::int64_t> n = WholeNumberIn(value, SerialPort::kMinBaud, SerialPort::kMaxBaud);
  if (!n) {
    throw LiveError("baud " + Quoted(value) + " is not a whole rate " +
                    RangeText(SerialPort::kMinBaud, SerialPort::kMaxBaud));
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
                                                               (default 115200; any
                                                               rate from 300 to 4000000
                                                               the port can make)
)",
    .queryKeys = kSerialKeys,
    .queryHint = "baud=N",
    .newOptions = NewOptions<SerialOptions>,
    .makeLink = MakeSerialLink,
};

}  // namespace runline::live
