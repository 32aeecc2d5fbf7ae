// Test and benchmark support: receivers of the two LED protocols, written
// from the protocols' documents rather than from runline's sender, so that
// what runline puts on the wire is checked field by field.
//
//   UdpCapture capture;                 // 127.0.0.1, a free port, its own thread
//   ... send to capture.Port() ...
//   const auto datagrams = capture.Stop();
//   DdpDecoder ddp(672 * 3);
//   for (const auto& d : datagrams) if (ddp.Take(d.bytes)) pictures.push_back(ddp.Pixels());
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace runline::testing {

using SteadyTime = std::chrono::steady_clock::time_point;

struct CapturedDatagram {
  SteadyTime at;
  std::vector<std::uint8_t> bytes;
};

// Every datagram that reaches a UDP socket on the loopback interface, with
// the time it arrived, gathered by a thread of its own until Stop.
class UdpCapture {
 public:
  // Port 0: a free one. `group`: also joins that IPv4 multicast group on
  // the loopback interface.
  explicit UdpCapture(std::uint16_t port = 0, const char* group = nullptr);
  ~UdpCapture();
  UdpCapture(const UdpCapture&) = delete;
  UdpCapture& operator=(const UdpCapture&) = delete;

  std::uint16_t Port() const { return port_; }
  // Joins one more multicast group on the loopback interface; false when it cannot.
  bool Join(const char* group);
  // Waits until nothing has come for `quiet`, then returns all that came.
  std::vector<CapturedDatagram> Stop(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  // How many have come so far.
  std::size_t Count() const { return count_; }

 private:
  void Run();

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> count_{0};
  std::chrono::milliseconds quiet_{300};
  std::vector<CapturedDatagram> got_;
  std::thread thread_;
};

// DDP: the 10-byte header (flags with version 1 and PUSH, a sequence number
// 1..15, the data type, the destination id, a 32-bit byte offset and a
// 16-bit length, both big-endian), then the data at that offset of the
// display buffer; PUSH shows the buffer.
class DdpDecoder {
 public:
  explicit DdpDecoder(std::size_t bufferBytes) : buffer_(bufferBytes, 0) {}
  // True when the datagram completed a picture (PUSH).
  bool Take(std::span<const std::uint8_t> datagram);
  const std::vector<std::uint8_t>& Pixels() const { return buffer_; }
  // Everything that did not follow the protocol or the sender's promises
  // (each picture whole, from offset 0, pixels unsplit), one line each.
  const std::vector<std::string>& Faults() const { return faults_; }
  std::size_t Packets() const { return packets_; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t nextOffset_ = 0;
  int lastSequence_ = 0;
  std::size_t packets_ = 0;
  std::vector<std::string> faults_;
};

// E1.31 data packets: the ACN root layer, the E1.31 framing layer and the
// DMP layer, every field at its offset; one packet per universe for each
// picture, universes first..first+n-1 in order.
class E131Decoder {
 public:
  E131Decoder(int firstUniverse, std::size_t channels);
  // True when the datagram completed a picture (its last universe came).
  bool Take(std::span<const std::uint8_t> datagram);
  const std::vector<std::uint8_t>& Pixels() const { return channels_; }
  const std::vector<std::string>& Faults() const { return faults_; }
  // The stream-terminated packets each universe got, and the source's
  // name and CID as the first packet gave them.
  const std::vector<int>& Terminations() const { return terminated_; }
  const std::string& SourceName() const { return sourceName_; }
  const std::vector<std::uint8_t>& Cid() const { return cid_; }
  std::size_t Packets() const { return packets_; }

 private:
  void Fault(const std::string& what);

  int first_;
  std::size_t universes_;
  std::vector<std::uint8_t> channels_;
  std::vector<int> lastSequence_;
  std::vector<int> terminated_;
  std::size_t nextUniverse_ = 0;
  std::string sourceName_;
  std::vector<std::uint8_t> cid_;
  std::size_t packets_ = 0;
  std::vector<std::string> faults_;
};

// A picture and when it appeared, in ms.
struct TimedPicture {
  double t = 0;
  std::array<std::uint8_t, 96> frame{};
};

// The pictures of runline-export's trace, each where it differs from the
// one before (the first as it comes): what a controller should show, when.
std::vector<TimedPicture> TraceChanges(const std::string& trace);

// The same for pictures received: a picture sent again is left out.
std::vector<TimedPicture> Changes(const std::vector<TimedPicture>& pictures);

// Compares pictures received with the expected ones: the same pictures in
// the same order, each within `toleranceMs` of its time. The received
// times count from any moment: they are moved by the median of their
// differences to the expected ones, so that a late first arrival does not
// put all the others out. Empty when they agree, else the first difference.
// With `prefix`, the received may stop early (a show cut short), but not
// before the expected pictures up to `prefix` ms.
std::string ComparePictures(const std::vector<TimedPicture>& received,
                            const std::vector<TimedPicture>& expected, double toleranceMs,
                            double prefix = -1);

// How the strip runs over the sign, as a person wiring it would say it.
struct StripWiring {
  bool columns = false;     // up and down the columns rather than along the rows
  bool serpentine = false;  // every other row (column) runs back
  bool fromRight = false;   // pixel 0 at the right end
  bool fromBottom = false;  // pixel 0 at the bottom
  int rows = 7;             // 8: a dark row under the sign
};

// The LED (x from the left, y from the top) of each strip position, found by
// walking the strip: from pixel 0 along its row (column) to the edge, then
// on to the next row (column), back the way it came when serpentine.
std::vector<std::array<int, 2>> WalkStrip(const StripWiring& wiring);

// The sign's 96 columns (bit y = row y) from the strip's RGB bytes: lit
// where a pixel is `lit`, dark where it is black. Anything else, or a lit
// 8th row, is a fault.
bool PixelsToFrame(const std::vector<std::uint8_t>& rgb, const std::vector<std::array<int, 2>>& walk,
                   std::array<std::uint8_t, 3> lit, std::array<std::uint8_t, 96>& frame, std::string& fault);

// A picture the datagrams completed, and what was wrong with its pixels.
struct DecodedPicture {
  TimedPicture picture;  // t: ms after `zero`
  std::string fault;     // PixelsToFrame's; empty when every pixel was `lit` or dark
};

// The pictures that `got` completes, in order, each read off the strip by
// PixelsToFrame and timed by its last datagram's arrival, in ms after `zero`
// (by default the first datagram's). The decoder keeps its faults and the
// rest for the caller.
std::vector<DecodedPicture> DecodePictures(const std::vector<CapturedDatagram>& got, DdpDecoder& decoder,
                                           const std::vector<std::array<int, 2>>& walk,
                                           std::array<std::uint8_t, 3> lit,
                                           std::optional<SteadyTime> zero = std::nullopt);
std::vector<DecodedPicture> DecodePictures(const std::vector<CapturedDatagram>& got, E131Decoder& decoder,
                                           const std::vector<std::array<int, 2>>& walk,
                                           std::array<std::uint8_t, 3> lit,
                                           std::optional<SteadyTime> zero = std::nullopt);

// A port on the loopback interface where nothing listens.
std::uint16_t ClosedPort();

}  // namespace runline::testing
