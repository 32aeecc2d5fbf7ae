#include "live/packets.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/byte_order.h"

namespace runline::live {

namespace {

// A PDU's first two bytes: the flags 0x7 and the length from there to the
// packet's end.
void PutFlagsAndLength(std::uint8_t* packet, std::size_t at, std::size_t packetSize) {
  PutBig16(packet + at, 0x7000 | (packetSize - at));
}

constexpr std::uint8_t kAcnPacketIdentifier[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr std::uint32_t kVectorRootE131Data = 0x00000004;
constexpr std::uint32_t kVectorE131DataPacket = 0x00000002;
constexpr std::uint8_t kVectorDmpSetProperty = 0x02;
constexpr std::uint8_t kAddressAndDataType = 0xA1;
constexpr std::size_t kSourceNameSize = 64;

}  // namespace

void DdpPacketizer::Packets(std::span<const std::uint8_t> rgb, const DatagramSink& send) {
  std::size_t offset = 0;
  do {
    const std::size_t length = std::min(kMaxData, rgb.size() - offset);
    const bool last = offset + length == rgb.size();
    sequence_ = static_cast<std::uint8_t>(sequence_ % 15 + 1);
    packet_[0] = static_cast<std::uint8_t>(kVersion1 | (last ? kPush : 0));
    packet_[1] = sequence_;
    packet_[2] = type_;
    packet_[3] = id_;
    PutBig32(&packet_[4], offset);
    PutBig16(&packet_[8], length);
    std::memcpy(&packet_[kHeaderSize], rgb.data() + offset, length);
    send(0, Datagram(packet_.data(), kHeaderSize + length));
    offset += length;
  } while (offset < rgb.size());
}

E131Packetizer::E131Packetizer(const Cid& cid, std::string_view sourceName, int firstUniverse,
                               std::size_t channels)
    : E131Packetizer(cid, sourceName, firstUniverse, PlanUniverses(channels, 3, 1, kChannelsPerUniverse)) {}

E131Packetizer::E131Packetizer(const Cid& cid, std::string_view sourceName, int firstUniverse,
                               std::vector<UniverseSlice> universes)
    : firstUniverse_(firstUniverse),
      channels_(universes.empty() ? 0 : universes.back().from + universes.back().count),
      universes_(std::move(universes)),
      sequence_(universes_.size(), 0) {
  // What every packet of this source shares; the sizes, the sequence
  // number, the options, the universe and the data are set per packet.
  std::uint8_t* p = packet_.data();
  PutBig16(p + 0, 0x0010);  // preamble size
  PutBig16(p + 2, 0x0000);  // post-amble size
  std::memcpy(p + 4, kAcnPacketIdentifier, sizeof kAcnPacketIdentifier);
  PutBig32(p + 18, kVectorRootE131Data);
  std::memcpy(p + 22, cid.data(), cid.size());
  PutBig32(p + 40, kVectorE131DataPacket);
  // The name is UTF-8, cut at a character boundary, and ends in a NUL.
  std::size_t n = std::min(sourceName.size(), kSourceNameSize - 1);
  while (n > 0 && n < sourceName.size() && (static_cast<unsigned char>(sourceName[n]) & 0xC0) == 0x80) --n;
  std::memcpy(p + 44, sourceName.data(), n);
  p[108] = kPriority;
  PutBig16(p + 109, 0);  // no synchronisation universe
  p[117] = kVectorDmpSetProperty;
  p[118] = kAddressAndDataType;
  PutBig16(p + 119, 0);  // first property address
  PutBig16(p + 121, 1);  // address increment
  p[125] = 0;            // START code: dimmer data
}

void E131Packetizer::Packets(std::span<const std::uint8_t> rgb, bool terminated, const DatagramSink& send) {
  if (rgb.size() != channels_) throw std::invalid_argument("E1.31: a picture of the wrong size");
  std::uint8_t* p = packet_.data();
  for (std::size_t u = 0; u < universes_.size(); ++u) {
    const UniverseSlice& slice = universes_[u];
    const std::size_t count = slice.Channels();
    const std::size_t size = kHeaderSize + count;
    PutFlagsAndLength(p, 16, size);   // root layer
    PutFlagsAndLength(p, 38, size);   // framing layer
    PutFlagsAndLength(p, 115, size);  // DMP layer
    p[111] = sequence_[u]++;
    p[112] = terminated ? kStreamTerminated : 0;
    PutBig16(p + 113, static_cast<std::size_t>(firstUniverse_) + u);
    PutBig16(p + 123, count + 1);  // the START code and the channels
    std::memset(p + kHeaderSize, 0, slice.firstChannel - 1);
    std::memcpy(p + kHeaderSize + slice.firstChannel - 1, rgb.data() + slice.from, slice.count);
    send(u, Datagram(p, size));
  }
}

ArtNetPacketizer::ArtNetPacketizer(int firstPortAddress, std::vector<UniverseSlice> universes, bool sync)
    : first_(firstPortAddress),
      universes_(std::move(universes)),
      sync_(sync),
      sequence_(universes_.size(), 0) {
  std::uint8_t* p = packet_.data();
  std::memcpy(p, "Art-Net", 8);  // and its NUL
  PutLittle16(p + 8, kOpDmx);    // OpCode, low byte first
  p[10] = 0;                     // protocol version, high byte first
  p[11] = kVersion;
  p[13] = 0;  // physical
}

void ArtNetPacketizer::Packets(std::span<const std::uint8_t> bytes, const DatagramSink& send) {
  std::uint8_t* p = packet_.data();
  for (std::size_t u = 0; u < universes_.size(); ++u) {
    const UniverseSlice& slice = universes_[u];
    // Receivers take an even length only: a last odd channel gets a zero.
    const std::size_t length = std::max<std::size_t>(2, (slice.Channels() + 1) & ~std::size_t{1});
    sequence_[u] = static_cast<std::uint8_t>(sequence_[u] % 255 + 1);  // 0 would turn sequencing off
    p[12] = sequence_[u];
    const std::size_t address = static_cast<std::size_t>(first_) + u;
    p[14] = static_cast<std::uint8_t>(address & 0xFF);  // SubUni: sub-net and universe
    p[15] = static_cast<std::uint8_t>(address >> 8);    // Net
    PutBig16(p + 16, length);
    std::memset(p + kHeaderSize, 0, length);
    std::memcpy(p + kHeaderSize + slice.firstChannel - 1, bytes.data() + slice.from, slice.count);
    send(u, Datagram(p, kHeaderSize + length));
  }
  if (!sync_) return;
  std::array<std::uint8_t, kSyncSize> syncPacket{};
  std::memcpy(syncPacket.data(), "Art-Net", 8);
  PutLittle16(&syncPacket[8], kOpSync);
  syncPacket[11] = kVersion;
  send(0, Datagram(syncPacket.data(), syncPacket.size()));
}

std::string MulticastGroupOf(int universe) {
  return "239.255." + std::to_string(universe >> 8) + "." + std::to_string(universe & 0xFF);
}

}  // namespace runline::live
