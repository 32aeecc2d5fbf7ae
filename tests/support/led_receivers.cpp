/*
 * Stands in for LED receivers in tests. UdpCapture collects UDP datagrams with their arrival times
 * on a background thread, and Stop hands them back. PicturesOf feeds each datagram in order to a
 * DDP, E1.31 or Art-Net decoder, whose Take records every departure from the protocol as a fault
 * string. Take returns true once a whole picture is in. A PictureReader then turns the decoder's
 * pixels into a 96-column, 7-row sign frame, using a strip walk or a matrix wiring. Changes,
 * Masked and ComparePictures reduce these timed frames and check them against the expected ones,
 * such as those read from a trace by TraceChanges.
 */
#include "support/led_receivers.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace runline::testing {

namespace {

// Big-endian reads: bytes 0x01 0x02 give 258. Get32 joins two such halves.
std::size_t Get16(const std::uint8_t* p) { return static_cast<std::size_t>(p[0] << 8 | p[1]); }
std::size_t Get32(const std::uint8_t* p) { return Get16(p) << 16 | Get16(p + 2); }

// Only datagrams that complete a picture yield one, timed at that datagram's arrival. Times are in
// ms since `zero`, or else since the first datagram captured, even when that datagram finished
// nothing. The reader's fault text is kept in the picture rather than stopping the decode.
template <typename Decoder>
std::vector<DecodedPicture> PicturesOf(const std::vector<CapturedDatagram>& got, Decoder& decoder,
                                       const PictureReader& read, std::optional<SteadyTime> zero) {
  std::vector<DecodedPicture> pictures;
  for (const CapturedDatagram& d : got) {
    if (!decoder.Take(d.bytes)) continue;
    DecodedPicture p;
    // A picture completed by a datagram that arrived 12.5 ms after the zero point gets t = 12.5.
    p.picture.t = std::chrono::duration<double, std::milli>(d.at - zero.value_or(got.front().at)).count();
    read(decoder.Pixels(), p.picture.frame, p.fault);
    pictures.push_back(std::move(p));
  }
  return pictures;
}

// The returned reader refers to `walk` and does not copy it, so it is only usable while `walk`
// lives.
PictureReader StripReader(const std::vector<std::array<int, 2>>& walk, std::array<std::uint8_t, 3> lit) {
  return [&walk, lit](const std::vector<std::uint8_t>& bytes, std::array<std::uint8_t, 96>& frame,
                      std::string& fault) { return PixelsToFrame(bytes, walk, lit, frame, fault); };
}

// Floor division, for pixels left of or above the sign's corner.
int FloorDiv(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

}  // namespace

UdpCapture::UdpCapture(std::uint16_t port, const char* group) {
  // Close-on-exec keeps the socket out of the commands that tests start while a capture runs.
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  // A receive buffer that holds a burst while the thread is not scheduled,
  // and the kernel's time of arrival with each datagram.
  const int size = 4 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  // SO_TIMESTAMPNS makes the kernel attach a nanosecond arrival stamp to each datagram, which
  // ArrivalOf reads.
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free port; getsockname below reads back the one it chose into
  // port_.
  a.sin_port = htons(port);
  // Multicast is only ever received inside a network namespace of its own,
  // where the loopback interface is the only one.
  a.sin_addr.s_addr = group ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK);
  // A constructor that throws runs no destructor, so each failure path closes the socket itself
  // before throwing.
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    const int err = errno;
    ::close(fd_);
    throw std::runtime_error(std::string("bind: ") + std::strerror(err));
  }
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // errno here is the one left by the failed setsockopt in Join.
  if (group && !Join(group)) {
    const int err = errno;
    ::close(fd_);
    throw std::runtime_error(std::string("joining ") + group + ": " + std::strerror(err));
  }
  // The thread starts last, after every step that can throw. A throwing constructor therefore
  // never leaves a joinable thread behind.
  thread_ = std::thread([this] { Run(); });
}

UdpCapture::~UdpCapture() {
  // With a zero quiet period, the thread returns at its next idle poll instead of waiting for
  // silence.
  stop_ = true;
  quiet_ = std::chrono::milliseconds(0);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
}

// Joins the group on the loopback interface, to match the namespace set-up above. It returns false
// when the kernel refuses.
bool UdpCapture::Join(const char* group) {
  ip_mreq m{};
  ::inet_pton(AF_INET, group, &m.imr_multiaddr);
  m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
  return ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
}

std::vector<CapturedDatagram> UdpCapture::Stop(std::chrono::milliseconds quiet) {
  // quiet_ is set before stop_, so the thread does not pair stop_ with the old quiet period.
  quiet_ = quiet;
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // got_ is read only after the join, so the thread no longer writes it.
  return std::move(got_);
}

// The kernel stamps arrivals on the wall clock: taken over to the steady
// clock, so that a late wake-up of this thread does not count as lateness.
SteadyTime ArrivalOf(const msghdr& m, SteadyTime now) {
  // Only the SCM_TIMESTAMPNS message counts. A stamp from 0 to under 1 s old is taken as the
  // datagram's age. Anything else, such as no stamp or a wall clock that jumped, falls back to the
  // poll wake-up time. For example, a stamp 3 ms before the wall clock's now gives an arrival of
  // now − 3 ms.
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&m), c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const auto then = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
    const auto ago = std::chrono::duration_cast<std::chrono::steady_clock::duration>(wall - then);
    if (ago >= std::chrono::steady_clock::duration::zero() && ago < std::chrono::seconds(1)) return now - ago;
  }
  return now;
}

void UdpCapture::Run() {
  // A datagram longer than 2048 bytes is cut to that size by recvmsg.
  std::uint8_t buffer[2048];
  alignas(cmsghdr) char control[256];
  SteadyTime last = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // The 20 ms timeout bounds how late a stop request is noticed while nothing arrives.
    const int ready = ::poll(&p, 1, 20);
    const SteadyTime now = std::chrono::steady_clock::now();
    if (ready > 0) {
      iovec io{buffer, sizeof buffer};
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      // MSG_DONTWAIT keeps a readiness that turns out empty from blocking the thread; a failed
      // read is simply skipped.
      const ssize_t n = ::recvmsg(fd_, &m, MSG_DONTWAIT);
      if (n >= 0) {
        got_.push_back({ArrivalOf(m, now), std::vector<std::uint8_t>(buffer, buffer + n)});
        ++count_;
        // The quiet period is measured from the last datagram received, so a steady stream keeps
        // the capture open.
        last = now;
      }
      continue;
    }
    // With quiet 100 ms, Stop returns once no datagram has come for 100 ms. This is checked after
    // each empty 20 ms poll.
    if (stop_ && now - last >= quiet_) return;
  }
}

// Works through the 10-byte header: flags, sequence, data type, destination id, a 32-bit byte
// offset and a 16-bit length, followed by data. Faults are recorded and the data still copied.
// Only a short packet or data past the display's end is dropped. The return is true exactly when
// PUSH is set, marking a finished picture.
bool DdpDecoder::Take(std::span<const std::uint8_t> d) {
  ++packets_;
  const std::string at = "DDP packet " + std::to_string(packets_) + ": ";
  if (d.size() < 10) {
    faults_.push_back(at + "shorter than its header");
    return false;
  }
  const std::uint8_t flags = d[0];
  // The top two bits are the version, so flags from 0x40 to 0x7F pass.
  if ((flags >> 6) != 1) faults_.push_back(at + "version " + std::to_string(flags >> 6) + ", not 1");
  if (flags & 0x3E) faults_.push_back(at + "timecode, storage, reply or query flag set");
  const int sequence = d[1];
  // Sequence numbers run 1 to 15 and wrap: 15 is followed by 1, and 3 by 4. A lastSequence_ of 0
  // means no packet yet.
  if (sequence < 1 || sequence > 15) faults_.push_back(at + "sequence number " + std::to_string(sequence));
  if (lastSequence_ != 0 && sequence != lastSequence_ % 15 + 1) {
    faults_.push_back(at + "sequence " + std::to_string(sequence) + " after " +
                      std::to_string(lastSequence_));
  }
  lastSequence_ = sequence;
  // Data type: bits 5-3 the kind (1 RGB, 3 RGBW), bits 2-0 the size (3: 8 bits).
  const int type = rgbw_ ? 0x1B : 0x0B;
  if (d[2] != type) {
    faults_.push_back(at + "data type " + std::to_string(d[2]) + ", not " + (rgbw_ ? "RGBW" : "RGB") +
                      " 8 bits");
  }
  if (d[3] != id_) {
    faults_.push_back(at + "destination id " + std::to_string(d[3]) + ", not " + std::to_string(id_));
  }
  // Packets must follow on from each other: each offset is the previous packet's offset plus
  // length, and 0 after a PUSH.
  const std::size_t offset = Get32(&d[4]);
  const std::size_t length = Get16(&d[8]);
  if (length != d.size() - 10)
    faults_.push_back(at + "length field " + std::to_string(length) + " for " +
                      std::to_string(d.size() - 10) + " data bytes");
  if (length > 1440) faults_.push_back(at + "more than 1440 data bytes");
  if (offset != nextOffset_) {
    faults_.push_back(at + "offset " + std::to_string(offset) + " where " + std::to_string(nextOffset_) +
                      " was due");
  }
  const std::size_t pixel = rgbw_ ? 4 : 3;
  if (offset % pixel != 0 || length % pixel != 0) faults_.push_back(at + "a pixel split between packets");
  if (offset + length > buffer_.size()) {
    faults_.push_back(at + "data past the end of the display");
    return false;
  }
  // The copy is limited to the bytes present, in case the length field claims more.
  std::memcpy(buffer_.data() + offset, d.data() + 10, std::min(length, d.size() - 10));
  nextOffset_ = offset + length;
  const bool push = flags & 0x01;
  // PUSH must come exactly with the packet that fills the display. If 600 bytes come as 480 + 120,
  // only the second packet may carry it.
  if (push != (nextOffset_ == buffer_.size())) {
    faults_.push_back(at + (push ? "PUSH before the end of the picture" : "the picture's end without PUSH"));
  }
  if (push) nextOffset_ = 0;
  return push;
}

// Splits a strip of `bytes` over universes, starting at startChannel in the first universe and
// channel 1 in each after it. With a universe size of 510, only whole pixels go in a universe. For
// example, 1000 RGB bytes from channel 1 give spans {0, 510, 1} and {510, 490, 1}. From channel 2
// the first span has 509 channels of room, cut to 507.
std::vector<UniverseSpan> SpreadOverUniverses(std::size_t bytes, const ChannelMap& map) {
  std::vector<UniverseSpan> spans;
  const std::size_t pixel = static_cast<std::size_t>(map.bytesPerPixel);
  std::size_t from = 0;
  int first = map.startChannel;
  while (from < bytes) {
    // Room from `first` to the universe's end; with 510, whole pixels only.
    std::size_t room = static_cast<std::size_t>(std::max(0, map.universeSize - first + 1));
    if (map.universeSize == 510) room -= room % pixel;
    // The spans then cover fewer than `bytes`, and the decoders expect only what they cover.
    if (room == 0) break;  // not even one pixel fits
    const std::size_t count = std::min(room, bytes - from);
    spans.push_back({from, count, first});
    from += count;
    first = 1;
  }
  return spans;
}

// -1 in lastSequence_ means no packet from that universe yet. terminated_ counts stream-terminated
// packets per universe.
E131Decoder::E131Decoder(int firstUniverse, std::size_t bytes, const ChannelMap& map)
    : first_(firstUniverse),
      spans_(SpreadOverUniverses(bytes, map)),
      strip_(bytes, 0),
      lastSequence_(spans_.size(), -1),
      terminated_(spans_.size(), 0) {}

void E131Decoder::Fault(const std::string& what) {
  faults_.push_back("E1.31 packet " + std::to_string(packets_) + ": " + what);
}

// Checks the root, framing and DMP layers at their fixed offsets. Channel data starts at byte 126,
// after the START code at 125, so a packet carries from 0 to 512 channels. Data is copied despite
// most faults. The return is true when the last universe of the picture arrives.
bool E131Decoder::Take(std::span<const std::uint8_t> d) {
  ++packets_;
  if (d.size() < 126 || d.size() > 638) {
    Fault("size " + std::to_string(d.size()));
    return false;
  }
  const std::uint8_t* p = d.data();
  // Root layer.
  if (Get16(p) != 0x0010) Fault("preamble size");
  if (Get16(p + 2) != 0) Fault("post-amble size");
  static constexpr std::uint8_t kPid[12] = {0x41, 0x53, 0x43, 0x2D, 0x45, 0x31, 0x2E, 0x31, 0x37, 0, 0, 0};
  if (std::memcmp(p + 4, kPid, 12) != 0) Fault("ACN packet identifier");
  // Each layer's 16-bit field is 0x7 in the top four bits plus the byte count from that layer to
  // the packet's end. For a 638-byte packet the root layer at 16 must read 0x7000 | 622, which is
  // 0x726E.
  auto flagsAndLength = [&](std::size_t at, const char* layer) {
    if (Get16(p + at) != (0x7000 | (d.size() - at))) Fault(std::string(layer) + " flags and length");
  };
  flagsAndLength(16, "root");
  if (Get32(p + 18) != 0x00000004) Fault("root vector");
  const std::vector<std::uint8_t> cid(p + 22, p + 38);
  // The first packet fixes the CID, and the source name below likewise; later packets must match
  // them.
  if (cid_.empty()) cid_ = cid;
  if (cid != cid_) Fault("the CID changed");
  // Framing layer.
  flagsAndLength(38, "framing");
  if (Get32(p + 40) != 0x00000002) Fault("framing vector");
  const char* name = reinterpret_cast<const char*>(p + 44);
  // The source name is a 64-byte field, which must hold a NUL and at least one character before
  // it.
  const std::size_t nameLength = ::strnlen(name, 64);
  if (nameLength == 64) Fault("the source name has no NUL");
  if (nameLength == 0) Fault("an empty source name");
  const std::string sourceName(name, nameLength);
  if (sourceName_.empty()) sourceName_ = sourceName;
  if (sourceName != sourceName_) Fault("the source name changed");
  if (p[108] != 100) Fault("priority " + std::to_string(p[108]));
  if (Get16(p + 109) != 0) Fault("a synchronisation address");
  const std::uint8_t options = p[112];
  // Only the stream-terminated bit, 0x40, may be set among the options.
  if (options & ~0x40) Fault("options " + std::to_string(options));
  const bool terminated = options & 0x40;
  const int universe = static_cast<int>(Get16(p + 113));
  const std::size_t universes = spans_.size();
  if (universe < first_ || universe >= first_ + static_cast<int>(universes)) {
    Fault("universe " + std::to_string(universe));
    return false;
  }
  const std::size_t u = static_cast<std::size_t>(universe - first_);
  const int sequence = p[111];
  // Each universe keeps its own sequence, which wraps from 255 to 0.
  if (lastSequence_[u] >= 0 && sequence != (lastSequence_[u] + 1) % 256) {
    Fault("universe " + std::to_string(universe) + ": sequence " + std::to_string(sequence) + " after " +
          std::to_string(lastSequence_[u]));
  }
  lastSequence_[u] = sequence;
  // DMP layer.
  flagsAndLength(115, "DMP");
  if (p[117] != 0x02) Fault("DMP vector");
  if (p[118] != 0xA1) Fault("address and data type");
  if (Get16(p + 119) != 0) Fault("first property address");
  if (Get16(p + 121) != 1) Fault("address increment");
  const std::size_t count = Get16(p + 123);
  // The count includes the START code, hence one more than the channel bytes.
  if (count != d.size() - 125) Fault("property value count");
  if (p[125] != 0) Fault("START code " + std::to_string(p[125]));
  const UniverseSpan& span = spans_[u];
  // Channels before the start channel must be sent, as zeros. A span starting at channel 4 with
  // 300 bytes expects 303 channels, the first three zero.
  const std::size_t skipped = static_cast<std::size_t>(span.firstChannel - 1);
  const std::size_t expected = skipped + span.count;
  if (d.size() - 126 != expected) {
    Fault("universe " + std::to_string(universe) + " carries " + std::to_string(d.size() - 126) +
          " channels, not " + std::to_string(expected));
    return false;
  }
  if (std::any_of(p + 126, p + 126 + skipped, [](std::uint8_t c) { return c != 0; })) {
    Fault("universe " + std::to_string(universe) + ": a channel before the start channel is not zero");
  }
  // A terminated packet is counted but its data is not used.
  if (terminated) {
    ++terminated_[u];
    return false;
  }
  // Each universe already terminated adds one fault for every later data packet.
  for (int t : terminated_) {
    if (t > 0) Fault("data after the stream was terminated");
  }
  // Universes must come in order, first to last and around again. A universe out of turn is
  // faulted but still copied.
  if (u != nextUniverse_) Fault("universe " + std::to_string(universe) + " out of turn");
  std::memcpy(strip_.data() + span.from, p + 126 + skipped, span.count);
  nextUniverse_ = (u + 1) % universes;
  return u + 1 == universes;
}

// 0 in lastSequence_ means no packet from that port-address yet; 0 is also the value that turns
// sequencing off.
ArtNetDecoder::ArtNetDecoder(int firstPortAddress, std::size_t bytes, const ChannelMap& map, bool sync)
    : first_(firstPortAddress),
      sync_(sync),
      spans_(SpreadOverUniverses(bytes, map)),
      strip_(bytes, 0),
      lastSequence_(spans_.size(), 0) {}

void ArtNetDecoder::Fault(const std::string& what) {
  faults_.push_back("Art-Net packet " + std::to_string(packets_) + ": " + what);
}

// A picture still waiting for its ArtSync is reported when faults are read, without changing the
// decoder's state.
std::vector<std::string> ArtNetDecoder::Faults() const {
  std::vector<std::string> faults = faults_;
  if (awaitingSync_) faults.push_back("Art-Net: the last picture came whole but no ArtSync followed");
  return faults;
}

bool ArtNetDecoder::Take(std::span<const std::uint8_t> d) {
  ++packets_;
  static constexpr std::uint8_t kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
  if (d.size() < 12 || std::memcmp(d.data(), kId, 8) != 0) {
    Fault("not an Art-Net packet");
    return false;
  }
  // The OpCode is little-endian, while the protocol version that follows is big-endian and must be
  // 14.
  const int opCode = d[8] | d[9] << 8;
  if (d[10] != 0 || d[11] != 14) {
    Fault("protocol version " + std::to_string(d[10]) + "." + std::to_string(d[11]) + ", not 0.14");
  }
  // With sync on, an ArtSync completes the picture whose last universe came before it, and only
  // then does Take return true. Without sync, it is a fault and is ignored.
  if (opCode == 0x5200) {
    ++syncs_;
    if (!sync_) Fault("an ArtSync, though none was asked for");
    if (d.size() != 14) Fault("an ArtSync of " + std::to_string(d.size()) + " bytes");
    if (d.size() >= 14 && (d[12] != 0 || d[13] != 0)) Fault("ArtSync's Aux1 and Aux2 not zero");
    if (!sync_) return false;
    if (!awaitingSync_) {
      Fault("an ArtSync with no whole picture before it");
      return false;
    }
    awaitingSync_ = false;
    return true;
  }
  if (opCode != 0x5000) {
    Fault("OpCode " + std::to_string(opCode) + ", not ArtDmx (20480)");
    return false;
  }
  if (d.size() < 20) {
    Fault("an ArtDmx of " + std::to_string(d.size()) + " bytes");
    return false;
  }
  const std::uint8_t* p = d.data();
  if (p[15] & 0x80) Fault("Net " + std::to_string(p[15]) + " past 7 bits");
  // The port-address is 15 bits: the low 7 bits of Net above SubUni. Net 1 with SubUni 2 gives
  // 258.
  const int portAddress = (p[15] & 0x7F) << 8 | p[14];
  const std::size_t universes = spans_.size();
  if (portAddress < first_ || portAddress >= first_ + static_cast<int>(universes)) {
    Fault("port-address " + std::to_string(portAddress));
    return false;
  }
  const std::size_t u = static_cast<std::size_t>(portAddress - first_);
  const std::string at = "port-address " + std::to_string(portAddress) + ": ";
  const int sequence = p[12];
  if (sequence == 0) Fault(at + "sequence 0 (sequencing off)");
  // Sequence numbers run 1 to 255 and wrap: 255 is followed by 1.
  if (lastSequence_[u] != 0 && sequence != lastSequence_[u] % 255 + 1) {
    Fault(at + "sequence " + std::to_string(sequence) + " after " + std::to_string(lastSequence_[u]));
  }
  lastSequence_[u] = sequence;
  if (p[13] != 0) Fault(at + "physical port " + std::to_string(p[13]));
  const std::size_t length = Get16(p + 16);
  if (length != d.size() - 18) {
    Fault(at + "length field " + std::to_string(length) + " for " + std::to_string(d.size() - 18) +
          " channels");
    return false;
  }
  if (length % 2 != 0 || length < 2 || length > 512) Fault(at + "length " + std::to_string(length));
  // Channels 1 up to the last one used, rounded up to an even count.
  const UniverseSpan& span = spans_[u];
  const std::size_t skipped = static_cast<std::size_t>(span.firstChannel - 1);
  const std::size_t used = skipped + span.count;
  // The channel count is the used channels rounded up to even, with at least 2. 169 used gives
  // 170, 4 gives 4, and 0 gives 2.
  const std::size_t expected = std::max<std::size_t>(2, used + used % 2);
  if (length != expected) {
    Fault(at + "carries " + std::to_string(length) + " channels, not " + std::to_string(expected));
    return false;
  }
  const auto nonZero = [](std::uint8_t c) { return c != 0; };
  if (std::any_of(p + 18, p + 18 + skipped, nonZero)) {
    Fault(at + "a channel before the start channel is not zero");
  }
  if (std::any_of(p + 18 + used, p + 18 + length, nonZero)) Fault(at + "the padding channel is not zero");
  // The first universe arriving while an ArtSync is still due means a new picture has begun. The
  // fault is given once, and the wait is dropped.
  if (u == 0 && awaitingSync_) {
    Fault(at + "a new picture before the last one's ArtSync");
    awaitingSync_ = false;
  }
  if (u != nextUniverse_) Fault(at + "out of turn");
  std::memcpy(strip_.data() + span.from, p + 18 + skipped, span.count);
  nextUniverse_ = (u + 1) % universes;
  // The last universe completes the picture at once without sync. With sync, the picture is only
  // complete when the ArtSync comes.
  if (u + 1 != universes) return false;
  if (!sync_) return true;
  awaitingSync_ = true;
  return false;
}

// Each line that is not a comment holds whitespace-separated fields. The second field is the time
// in ms and the sixth is the frame as 192 hex digits. Any other line throws. Only changes of
// picture are returned.
std::vector<TimedPicture> TraceChanges(const std::string& trace) {
  std::vector<TimedPicture> pictures;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string n, t, step, interval, labels, hex;
    fields >> n >> t >> step >> interval >> labels >> hex;
    if (hex.size() != 192) throw std::runtime_error("not a trace line: " + line);
    TimedPicture p;
    p.t = std::stod(t);
    for (std::size_t i = 0; i < 96; ++i)
      p.frame[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    pictures.push_back(p);
  }
  return Changes(pictures);
}

// Keeps the first picture of each run of equal frames, with its time. A@0, A@10, B@20, A@30 gives
// A@0, B@20, A@30.
std::vector<TimedPicture> Changes(const std::vector<TimedPicture>& pictures) {
  std::vector<TimedPicture> changes;
  for (const TimedPicture& p : pictures) {
    if (changes.empty() || changes.back().frame != p.frame) changes.push_back(p);
  }
  return changes;
}

// Returns "" on a match, or else the first problem found. A negative prefix needs exactly as many
// pictures as expected. Otherwise there must be at least as many as are due by time `prefix`. A
// steady latency is removed by subtracting the median time offset. Every picture must then match
// its frame and land within tolerance. With offsets 4, 5 and 30 ms, the median is 5, and the third
// picture is 25 ms out.
std::string ComparePictures(const std::vector<TimedPicture>& received,
                            const std::vector<TimedPicture>& expected, double toleranceMs, double prefix) {
  if (received.empty() || expected.empty()) return "no pictures";
  std::size_t due = expected.size();
  if (prefix >= 0) {
    due = 0;
    while (due < expected.size() && expected[due].t <= prefix) ++due;
  }
  if (received.size() < due || (prefix < 0 && received.size() != expected.size())) {
    return std::to_string(received.size()) + " pictures received, " + std::to_string(due) + " expected";
  }
  const std::size_t n = std::min(received.size(), expected.size());
  std::vector<double> offsets;
  for (std::size_t i = 0; i < n; ++i) offsets.push_back(received[i].t - expected[i].t);
  // For an even count this takes the upper of the two middle offsets.
  std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(n / 2), offsets.end());
  const double offset = offsets[n / 2];
  for (std::size_t i = 0; i < n; ++i) {
    const double got = received[i].t - offset, want = expected[i].t;
    if (received[i].frame != expected[i].frame) {
      return "picture " + std::to_string(i) + " (due at " + std::to_string(want) + " ms) differs";
    }
    if (std::abs(got - want) > toleranceMs) {
      return "picture " + std::to_string(i) + " came at " + std::to_string(got) + " ms, due at " +
             std::to_string(want) + " ms";
    }
  }
  return "";
}

// A strip is laid over the sign as 96 columns and w.rows rows.
std::vector<std::array<int, 2>> WalkStrip(const StripWiring& w) { return WalkGrid(w, 96, w.rows); }

// Gives the (x, y) position of each pixel in wiring order. On a 3×2 grid, rows from the top left,
// serpentine gives (0,0) (1,0) (2,0) (2,1) (1,1) (0,1). Without serpentine, the second row goes
// (0,1) (1,1) (2,1) instead.
std::vector<std::array<int, 2>> WalkGrid(const StripWiring& w, int width, int height) {
  std::vector<std::array<int, 2>> walk;
  int x = w.fromRight ? width - 1 : 0;
  int y = w.fromBottom ? height - 1 : 0;
  // The step along a run, and the step from one run to the next.
  int dx = w.columns ? 0 : (w.fromRight ? -1 : 1);
  int dy = w.columns ? (w.fromBottom ? -1 : 1) : 0;
  const int nextX = w.columns ? (w.fromRight ? -1 : 1) : 0;
  const int nextY = w.columns ? 0 : (w.fromBottom ? -1 : 1);
  for (int k = 0; k < width * height; ++k) {
    walk.push_back({x, y});
    const int ax = x + dx, ay = y + dy;
    if (ax >= 0 && ax < width && ay >= 0 && ay < height) {
      x = ax;
      y = ay;
      continue;
    }
    // The edge: on to the next run, turning back or starting again at the near side.
    x += nextX;
    y += nextY;
    if (w.serpentine) {
      dx = -dx;
      dy = -dy;
    } else if (w.columns) {
      y = w.fromBottom ? height - 1 : 0;
    } else {
      x = w.fromRight ? width - 1 : 0;
    }
  }
  return walk;
}

// Takes three bytes per walked pixel. Each pixel must be all zero or exactly `lit`, and lit only
// in rows 0 to 6. A lit pixel sets bit y of column x. On the first bad pixel the fault is set and
// the frame holds only the pixels before it.
bool PixelsToFrame(const std::vector<std::uint8_t>& rgb, const std::vector<std::array<int, 2>>& walk,
                   std::array<std::uint8_t, 3> lit, std::array<std::uint8_t, 96>& frame, std::string& fault) {
  frame.fill(0);
  if (rgb.size() != 3 * walk.size()) {
    fault = std::to_string(rgb.size()) + " bytes for " + std::to_string(walk.size()) + " pixels";
    return false;
  }
  for (std::size_t k = 0; k < walk.size(); ++k) {
    const std::array<std::uint8_t, 3> c = {rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]};
    const auto [x, y] = walk[k];
    const bool dark = c == std::array<std::uint8_t, 3>{};
    if (!dark && (c != lit || y >= 7)) {
      fault = "pixel " + std::to_string(k) + " (column " + std::to_string(x) + ", row " + std::to_string(y) +
              ") has colour " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
              std::to_string(c[2]);
      return false;
    }
    if (!dark) frame[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1u << y);
  }
  return true;
}

std::vector<std::array<int, 2>> WalkMatrix(const MatrixWiring& m) {
  // A panel size of 0 makes the whole matrix one panel.
  const int pw = m.panelWidth > 0 ? m.panelWidth : m.width;
  const int ph = m.panelHeight > 0 ? m.panelHeight : m.height;
  // Panels are tiled in rows from the top left, with columns past the last whole panel left out.
  // With panelSerpentine, odd panel rows run right to left: with two panels across, panel 2 lands
  // in column 1. Each panel repeats the same inner walk.
  const int across = m.width / pw, down = m.height / ph;
  const auto inPanel = WalkGrid(m.inPanel, pw, ph);
  std::vector<std::array<int, 2>> walk;
  for (int panel = 0; panel < across * down; ++panel) {
    const int row = panel / across;
    int column = panel % across;
    if (m.panelSerpentine && row % 2 == 1) column = across - 1 - column;
    for (const auto& [x, y] : inPanel) walk.push_back({column * pw + x, row * ph + y});
  }
  return walk;
}

// Limits power. The estimated draw is litPixels × (sum of bytes / 255) × ledCurrent. If that
// exceeds maxCurrent, each byte is scaled down by maxCurrent / estimate, rounding down. A
// maxCurrent of 0 or less means no limit. For example, {255, 0, 0} at 20 per LED with 100 pixels
// lit against 1000 gives 510000 over 255000, so 255 becomes 127.
std::vector<std::uint8_t> LitBytes(const LitPixel& lit, std::size_t litPixels) {
  std::uint64_t sum = 0;
  for (std::uint8_t v : lit.bytes) sum += v;
  // estimate > max  <=>  litPixels * sum * led > max * 255, all in whole numbers.
  const std::uint64_t estimate255 = litPixels * sum * static_cast<std::uint64_t>(lit.ledCurrent);
  const std::uint64_t max255 = static_cast<std::uint64_t>(lit.maxCurrent) * 255;
  if (lit.maxCurrent <= 0 || estimate255 <= max255) return lit.bytes;
  std::vector<std::uint8_t> dimmed;
  for (std::uint8_t v : lit.bytes) dimmed.push_back(static_cast<std::uint8_t>(v * max255 / estimate255));
  return dimmed;
}

MatrixReader::MatrixReader(const MatrixWiring& wiring, const LitPixel& lit)
    : lit_(lit), pixels_(WalkMatrix(wiring)) {
  const int s = wiring.scale;
  for (const auto& [mx, my] : pixels_) {
    // Each LED covers scale × scale matrix pixels, with the sign's corner at (x, y). Floor
    // division keeps the pixel just left of the corner off the sign. With scale 2 and x = 10,
    // columns 10 and 11 are LED 0, while column 9 gives −1, where truncation would give 0.
    const int x = FloorDiv(mx - wiring.x, s), y = FloorDiv(my - wiring.y, s);
    const bool onSign = x >= 0 && x < 96 && y >= 0 && y < 7;
    leds_.push_back(onSign ? y * 96 + x : -1);
    // visible_ marks each LED that has at least one matrix pixel, for Masked.
    if (onSign) visible_[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1u << y);
  }
}

// A pixel is lit when any of its bytes is nonzero. No lit pixel may lie off the sign. Every lit
// pixel must show exactly the power-limited colour for the number lit. All pixels of one LED must
// agree. The LED's row bit is then set in its column of the frame.
bool MatrixReader::operator()(const std::vector<std::uint8_t>& bytes, std::array<std::uint8_t, 96>& frame,
                              std::string& fault) const {
  frame.fill(0);
  const std::size_t n = lit_.bytes.size();
  if (bytes.size() != Bytes()) {
    fault = std::to_string(bytes.size()) + " bytes for " + std::to_string(leds_.size()) + " pixels";
    return false;
  }
  const auto at = [&](std::size_t k) {
    return "pixel " + std::to_string(k) + " (matrix " + std::to_string(pixels_[k][0]) + "," +
           std::to_string(pixels_[k][1]) + ")";
  };
  const auto colour = [&](std::size_t k) {
    std::string c;
    for (std::size_t i = 0; i < n; ++i) c += (i ? "," : "") + std::to_string(bytes[k * n + i]);
    return c;
  };
  const auto isLit = [&](std::size_t k) {
    return std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(k * n),
                       bytes.begin() + static_cast<std::ptrdiff_t>((k + 1) * n),
                       [](std::uint8_t v) { return v != 0; });
  };
  std::size_t litCount = 0, firstLit = 0;
  for (std::size_t k = 0; k < leds_.size(); ++k) {
    if (!isLit(k)) continue;
    if (leds_[k] < 0) {
      fault = at(k) + " is lit off the sign";
      return false;
    }
    if (litCount++ == 0) firstLit = k;
  }
  if (litCount > 0) {
    // The expected colour depends on how many pixels are lit, so they are counted in a pass of
    // their own first.
    const std::vector<std::uint8_t> want = LitBytes(lit_, litCount);
    for (std::size_t k = 0; k < leds_.size(); ++k) {
      if (isLit(k) &&
          !std::equal(want.begin(), want.end(), bytes.begin() + static_cast<std::ptrdiff_t>(k * n))) {
        std::string wanted;
        for (std::size_t i = 0; i < n; ++i) wanted += (i ? "," : "") + std::to_string(want[i]);
        fault = at(k) + " has colour " + colour(k) + ", not " + wanted + " (" + std::to_string(litCount) +
                " pixels lit; the first lit is " + at(firstLit) + ")";
        return false;
      }
    }
  }
  // Every pixel of one LED alike: the first one seen decides.
  std::vector<int> state(96 * 7, -1);
  for (std::size_t k = 0; k < leds_.size(); ++k) {
    if (leds_[k] < 0) continue;
    const int lit = isLit(k) ? 1 : 0;
    int& led = state[static_cast<std::size_t>(leds_[k])];
    if (led >= 0 && led != lit) {
      fault = at(k) + " differs from the other pixels of LED " + std::to_string(leds_[k] % 96) + "," +
              std::to_string(leds_[k] / 96);
      return false;
    }
    led = lit;
    if (lit)
      frame[static_cast<std::size_t>(leds_[k] % 96)] |= static_cast<std::uint8_t>(1u << (leds_[k] / 96));
  }
  return true;
}

// Drops from each frame the LEDs that no matrix pixel shows. Changes then merges pictures that
// masking has made equal.
std::vector<TimedPicture> Masked(const std::vector<TimedPicture>& pictures,
                                 const std::array<std::uint8_t, 96>& visible) {
  std::vector<TimedPicture> masked;
  for (TimedPicture p : pictures) {
    for (std::size_t i = 0; i < 96; ++i) p.frame[i] &= visible[i];
    masked.push_back(p);
  }
  return Changes(masked);
}

// Strip receivers: the pixels are read through a walk, with one lit colour.
std::vector<DecodedPicture> DecodePictures(const std::vector<CapturedDatagram>& got, DdpDecoder& decoder,
                                           const std::vector<std::array<int, 2>>& walk,
                                           std::array<std::uint8_t, 3> lit, std::optional<SteadyTime> zero) {
  return PicturesOf(got, decoder, StripReader(walk, lit), zero);
}

std::vector<DecodedPicture> DecodePictures(const std::vector<CapturedDatagram>& got, E131Decoder& decoder,
                                           const std::vector<std::array<int, 2>>& walk,
                                           std::array<std::uint8_t, 3> lit, std::optional<SteadyTime> zero) {
  return PicturesOf(got, decoder, StripReader(walk, lit), zero);
}

// Any reader, such as a MatrixReader, can be given here in place of a strip walk.
std::vector<DecodedPicture> ReadPictures(const std::vector<CapturedDatagram>& got, DdpDecoder& decoder,
                                         const PictureReader& read, std::optional<SteadyTime> zero) {
  return PicturesOf(got, decoder, read, zero);
}

std::vector<DecodedPicture> ReadPictures(const std::vector<CapturedDatagram>& got, E131Decoder& decoder,
                                         const PictureReader& read, std::optional<SteadyTime> zero) {
  return PicturesOf(got, decoder, read, zero);
}

std::vector<DecodedPicture> ReadPictures(const std::vector<CapturedDatagram>& got, ArtNetDecoder& decoder,
                                         const PictureReader& read, std::optional<SteadyTime> zero) {
  return PicturesOf(got, decoder, read, zero);
}

// Binds to port 0 on loopback to have the kernel pick a port, then closes it, so nothing was
// listening there when this returned.
std::uint16_t ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace runline::testing
