// The protocols network LED controllers take pixels in, as bytes on the
// wire: DDP, E1.31 (streaming ACN) and Art-Net. Each cuts a picture's bytes
// into the datagrams of its protocol and hands them out one by one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "live/layout.h"

namespace runline::live {

using Datagram = std::span<const std::uint8_t>;
using DatagramSink = std::function<void(std::size_t destination, Datagram)>;

// DDP: a 10-byte header, then at most 1440 bytes (480 RGB pixels) of the
// display buffer at a byte offset; the last packet of a picture carries PUSH,
// which shows it. Sequence numbers run 1..15 across packets.
class DdpPacketizer {
 public:
  static constexpr std::size_t kHeaderSize = 10;
  static constexpr std::size_t kMaxData = 1440;
  static constexpr std::uint8_t kVersion1 = 0x40;
  static constexpr std::uint8_t kPush = 0x01;
  static constexpr std::uint8_t kRgb8 = 0x0B;     // data type: RGB, 8 bits per colour
  static constexpr std::uint8_t kRgbw8 = 0x1B;    // data type: RGBW, 8 bits per colour
  static constexpr std::uint8_t kDisplay = 0x01;  // id: the controller's default output

  explicit DdpPacketizer(std::uint8_t id = kDisplay, std::uint8_t type = kRgb8) : id_(id), type_(type) {}

  // Every packet of one picture, in order (destination 0).
  void Packets(std::span<const std::uint8_t> rgb, const DatagramSink& send);

 private:
  std::uint8_t id_;
  std::uint8_t type_;
  std::uint8_t sequence_ = 0;  // the last one used
  std::array<std::uint8_t, kHeaderSize + kMaxData> packet_{};
};

inline constexpr int kMaxUniverse = 63999;  // E1.31's last universe

// E1.31 data packets in consecutive universes (by default 170 RGB pixels,
// 510 channels, in each; see PlanUniverses), each packet the root, framing
// and DMP layers of ANSI E1.31 with priority 100, this source's name and
// CID, and a sequence number per universe.
class E131Packetizer {
 public:
  using Cid = std::array<std::uint8_t, 16>;
  static constexpr std::size_t kPixelsPerUniverse = 170;
  static constexpr std::size_t kChannelsPerUniverse = 3 * kPixelsPerUniverse;
  static constexpr std::size_t kHeaderSize = 126;  // up to and including the START code
  static constexpr std::uint8_t kPriority = 100;
  static constexpr std::uint8_t kStreamTerminated = 0x40;

  E131Packetizer(const Cid& cid, std::string_view sourceName, int firstUniverse, std::size_t channels);
  E131Packetizer(const Cid& cid, std::string_view sourceName, int firstUniverse,
                 std::vector<UniverseSlice> universes);

  std::size_t UniverseCount() const { return sequence_.size(); }
  // One packet per universe, in order; destination = the universe's index
  // from the first. `terminated`: the packets that tell the receiver this
  // source stops (sent three times when the show ends).
  void Packets(std::span<const std::uint8_t> rgb, bool terminated, const DatagramSink& send);

 private:
  int firstUniverse_;
  std::size_t channels_;
  std::vector<UniverseSlice> universes_;
  std::vector<std::uint8_t> sequence_;  // the next one, per universe
  std::array<std::uint8_t, kHeaderSize + 512> packet_{};
};

// Art-Net ArtDmx packets, one per universe in consecutive port-addresses
// from the first: "Art-Net", OpCode 0x5000 (little-endian), protocol version
// 14, a sequence 1..255 per universe, physical 0, SubUni and Net from the
// 15-bit port-address, and an even length of data up to 512; with `sync`,
// an ArtSync after each picture.
class ArtNetPacketizer {
 public:
  static constexpr std::size_t kHeaderSize = 18;
  static constexpr std::size_t kSyncSize = 14;
  static constexpr std::uint16_t kOpDmx = 0x5000;
  static constexpr std::uint16_t kOpSync = 0x5200;
  static constexpr std::uint8_t kVersion = 14;
  static constexpr int kMaxPortAddress = 32767;

  ArtNetPacketizer(int firstPortAddress, std::vector<UniverseSlice> universes, bool sync);
  std::size_t UniverseCount() const { return universes_.size(); }
  // One packet per universe, in order (destination = its index), then the
  // ArtSync (destination 0).
  void Packets(std::span<const std::uint8_t> bytes, const DatagramSink& send);

 private:
  int first_;
  std::vector<UniverseSlice> universes_;
  bool sync_;
  std::vector<std::uint8_t> sequence_;  // the last one used, per universe
  std::array<std::uint8_t, kHeaderSize + 512> packet_{};
};

// The IPv4 multicast group of an E1.31 universe: 239.255.hi.lo.
std::string MulticastGroupOf(int universe);

}  // namespace runline::live
