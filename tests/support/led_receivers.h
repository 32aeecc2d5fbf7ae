// Test and benchmark support: receivers of the LED protocols (DDP, E1.31,
// Art-Net), written from the protocols' documents rather than from runline's
// sender, so that what runline puts on the wire is checked field by field;
// and a controller's pixel matrix read back into the sign's columns.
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
#include <functional>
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
  // `id`: the destination id every packet must carry; `rgbw`: four bytes a
  // pixel (data type RGBW 8 bits) rather than three (RGB 8 bits).
  explicit DdpDecoder(std::size_t bufferBytes, int id = 1, bool rgbw = false)
      : buffer_(bufferBytes, 0), id_(id), rgbw_(rgbw) {}
  // True when the datagram completed a picture (PUSH).
  bool Take(std::span<const std::uint8_t> datagram);
  const std::vector<std::uint8_t>& Pixels() const { return buffer_; }
  // Everything that did not follow the protocol or the sender's promises
  // (each picture whole, from offset 0, pixels unsplit), one line each.
  const std::vector<std::string>& Faults() const { return faults_; }
  std::size_t Packets() const { return packets_; }

 private:
  std::vector<std::uint8_t> buffer_;
  int id_ = 1;
  bool rgbw_ = false;
  std::size_t nextOffset_ = 0;
  int lastSequence_ = 0;
  std::size_t packets_ = 0;
  std::vector<std::string> faults_;
};

// How a strip's bytes are laid on DMX universes (E1.31, Art-Net).
struct ChannelMap {
  int startChannel = 1;    // the first pixel's first channel in the first universe, 1..512
  int universeSize = 510;  // 510: each universe holds whole pixels; 512: channels run on, a pixel may split
  int bytesPerPixel = 3;
};

// The strip's bytes [from, from + count) on channels firstChannel.. of one universe.
struct UniverseSpan {
  std::size_t from = 0;
  std::size_t count = 0;
  int firstChannel = 1;
};

// The universes a strip of `bytes` takes, in order, and what each carries.
std::vector<UniverseSpan> SpreadOverUniverses(std::size_t bytes, const ChannelMap& map);

// E1.31 data packets: the ACN root layer, the E1.31 framing layer and the
// DMP layer, every field at its offset; one packet per universe for each
// picture, universes first..first+n-1 in order, each carrying channels 1 up
// to the last one its share of the strip uses, zeros before that share.
class E131Decoder {
 public:
  E131Decoder(int firstUniverse, std::size_t bytes, const ChannelMap& map = {});
  // True when the datagram completed a picture (its last universe came).
  bool Take(std::span<const std::uint8_t> datagram);
  // The strip's bytes, gathered from the universes.
  const std::vector<std::uint8_t>& Pixels() const { return strip_; }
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
  std::vector<UniverseSpan> spans_;
  std::vector<std::uint8_t> strip_;
  std::vector<int> lastSequence_;
  std::vector<int> terminated_;
  std::size_t nextUniverse_ = 0;
  std::string sourceName_;
  std::vector<std::uint8_t> cid_;
  std::size_t packets_ = 0;
  std::vector<std::string> faults_;
};

// Art-Net 4: ArtDmx packets (the ID "Art-Net" and a NUL, OpCode 0x5000 low
// byte first, protocol version 14, a sequence 1..255 per universe, the
// physical port, SubUni and Net of the 15-bit port-address, a big-endian
// even length 2..512, then the channels from channel 1), one per universe of
// a picture, port-addresses first..first+n-1 in order; with `sync`, an
// ArtSync (OpCode 0x5200, version 14, two zero bytes) after each whole
// picture shows it, and without, none may come.
class ArtNetDecoder {
 public:
  ArtNetDecoder(int firstPortAddress, std::size_t bytes, const ChannelMap& map = {}, bool sync = false);
  // True when the datagram completed a picture: its last universe, or with
  // sync the ArtSync after it.
  bool Take(std::span<const std::uint8_t> datagram);
  const std::vector<std::uint8_t>& Pixels() const { return strip_; }
  // One line each; a whole picture still waiting for its ArtSync is one too.
  std::vector<std::string> Faults() const;
  std::size_t Packets() const { return packets_; }
  std::size_t Syncs() const { return syncs_; }

 private:
  void Fault(const std::string& what);

  int first_;
  bool sync_;
  std::vector<UniverseSpan> spans_;
  std::vector<std::uint8_t> strip_;
  std::vector<int> lastSequence_;
  std::size_t nextUniverse_ = 0;
  bool awaitingSync_ = false;
  std::size_t packets_ = 0;
  std::size_t syncs_ = 0;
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
// The same over a grid of `width` x `height` (wiring.rows unused).
std::vector<std::array<int, 2>> WalkGrid(const StripWiring& wiring, int width, int height);

// A controller's pixel matrix and where the sign sits on it.
struct MatrixWiring {
  int width = 96, height = 7;
  int panelWidth = 0, panelHeight = 0;  // 0: one panel, the whole matrix
  bool panelSerpentine = false;         // every other row of panels runs right to left
  StripWiring inPanel = {};             // the strip inside each panel
  int x = 0, y = 0;                     // the matrix pixel of LED (0, 0)'s top-left corner
  int scale = 1;                        // each LED drawn as scale x scale pixels
};

// The matrix pixel (x, y) of each strip position: panel after panel, each
// walked as its wiring says.
std::vector<std::array<int, 2>> WalkMatrix(const MatrixWiring& wiring);

// What a lit pixel carries on the wire: its bytes in the order sent (three,
// or four with white last), and the current limit that may dim them.
struct LitPixel {
  std::vector<std::uint8_t> bytes{255, 0, 0};
  int maxCurrent = 0;   // mA; 0: no limit
  int ledCurrent = 20;  // mA a channel draws at 255
};

// A lit pixel's bytes in a picture of `litPixels` lit ones: when the
// estimate (every channel of every lit pixel, value / 255 x ledCurrent)
// passes maxCurrent, each value v is floor(v x maxCurrent / estimate).
std::vector<std::uint8_t> LitBytes(const LitPixel& lit, std::size_t litPixels);

// Reads a matrix strip's bytes back into the sign's 96 columns (bit y = row
// y). A fault: a pixel neither black nor the picture's lit colour, a lit
// pixel off the sign's area, or an LED whose pixels are not all alike.
class MatrixReader {
 public:
  MatrixReader(const MatrixWiring& wiring, const LitPixel& lit);
  bool operator()(const std::vector<std::uint8_t>& bytes, std::array<std::uint8_t, 96>& frame,
                  std::string& fault) const;
  // The strip's length in bytes.
  std::size_t Bytes() const { return leds_.size() * lit_.bytes.size(); }
  // The LEDs with at least one pixel on the matrix (bit y of column x): the
  // rest cannot be seen, so a picture is compared on these only.
  const std::array<std::uint8_t, 96>& Visible() const { return visible_; }

 private:
  LitPixel lit_;
  std::vector<std::array<int, 2>> pixels_;  // each strip position's matrix pixel
  std::vector<int> leds_;                   // and its LED, y * 96 + x, or -1 off the sign
  std::array<std::uint8_t, 96> visible_{};
};

// The pictures with only the LEDs in `visible`, each where it differs from the one before.
std::vector<TimedPicture> Masked(const std::vector<TimedPicture>& pictures,
                                 const std::array<std::uint8_t, 96>& visible);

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

// The same for any decoder and any reader of its bytes (a MatrixReader).
using PictureReader =
    std::function<bool(const std::vector<std::uint8_t>&, std::array<std::uint8_t, 96>&, std::string&)>;
std::vector<DecodedPicture> ReadPictures(const std::vector<CapturedDatagram>& got, DdpDecoder& decoder,
                                         const PictureReader& read,
                                         std::optional<SteadyTime> zero = std::nullopt);
std::vector<DecodedPicture> ReadPictures(const std::vector<CapturedDatagram>& got, E131Decoder& decoder,
                                         const PictureReader& read,
                                         std::optional<SteadyTime> zero = std::nullopt);
std::vector<DecodedPicture> ReadPictures(const std::vector<CapturedDatagram>& got, ArtNetDecoder& decoder,
                                         const PictureReader& read,
                                         std::optional<SteadyTime> zero = std::nullopt);

// A port on the loopback interface where nothing listens.
std::uint16_t ClosedPort();

}  // namespace runline::testing
