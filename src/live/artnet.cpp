// Art-Net: ArtDmx packets in consecutive port-addresses (live/packets.h) to
// one node over UDP, an ArtSync after each picture when asked; no packet
// ends a stream. Unicast only: a broadcast would light every node on the
// network with the sign.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "live/link.h"
#include "live/packets.h"
#include "live/protocols.h"
#include "live/udp.h"

namespace runline::live {

namespace {

class ArtNetLink final : public PictureLink {
 public:
  ArtNetLink(std::unique_ptr<Transport> transport, int firstPortAddress, std::vector<UniverseSlice> universes,
             bool sync)
      : PictureLink(std::move(transport)), packetizer_(firstPortAddress, std::move(universes), sync) {}
  void Send(const Picture& picture) override { packetizer_.Packets(picture.rgb, out()); }
  void End(const Picture&) override {}

 private:
  ArtNetPacketizer packetizer_;
};

void ReadArtNetOptions(std::string_view query, LiveTarget& t) {
  t.firstUniverse = 0;
  bool universeGiven = false, syncGiven = false;
  for (const UrlOption& option : UrlOptions(query)) {
    if (option.key == "universe" && !universeGiven) {
      const std::optional<int> u =
          option.value == "0" ? 0 : NumberUpTo(option.value, ArtNetPacketizer::kMaxPortAddress);
      if (!u) {
        throw LiveError("universe " + Quoted(option.value) + " is not a port-address from 0 to " +
                        std::to_string(ArtNetPacketizer::kMaxPortAddress));
      }
      t.firstUniverse = *u;
      universeGiven = true;
    } else if (option.key == "sync" && !syncGiven) {
      if (option.value != "0" && option.value != "1")
        throw LiveError("sync " + Quoted(option.value) + " is not 0 or 1");
      t.sync = option.value == "1";
      syncGiven = true;
    } else if (option.key == "universe" || option.key == "sync") {
      throw LiveError(std::string(option.key) + "= is given twice");
    } else {
      throw LiveError("unknown option " + Quoted(option.item) + " (universe=N, sync=1)");
    }
  }
}

// A broadcast address, as far as this machine can tell: the limited one,
// x.255.255.255 (Art-Net's customary ones), a local network's, or a
// multicast group.
bool IsBroadcast(const sockaddr_storage& peer) {
  if (peer.ss_family != AF_INET) return false;
  const in_addr_t a = ntohl(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr);
  if ((a & 0x00FFFFFFu) == 0x00FFFFFFu || (a >> 28) == 0xE) return true;
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  for (const ifaddrs* i = interfaces; i && !found; i = i->ifa_next) {
    if (!(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr || i->ifa_broadaddr->sa_family != AF_INET)
      continue;
    found = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr == htonl(a);
  }
  ::freeifaddrs(interfaces);
  return found;
}

std::unique_ptr<PictureLink> MakeArtNetLink(const LiveSettings& settings, std::string&) {
  const LiveTarget& target = settings.target;
  const PixelLayout& layout = settings.layout;
  std::vector<UniverseSlice> slices =
      PlanUniverses(layout.PixelCount() * static_cast<std::size_t>(layout.ChannelsPerPixel()),
                    layout.ChannelsPerPixel(), layout.StartChannel(), layout.UniverseSize());
  const int last = target.firstUniverse + static_cast<int>(slices.size()) - 1;
  if (last > ArtNetPacketizer::kMaxPortAddress) {
    throw LiveError(target.Describe() + ": the sign takes " + std::to_string(slices.size()) +
                    " universes, port-addresses " + std::to_string(target.firstUniverse) + " to " +
                    std::to_string(last) + ", past the last one, " +
                    std::to_string(ArtNetPacketizer::kMaxPortAddress));
  }
  auto transport = std::make_unique<UdpLink>(target, std::vector<std::string>{});
  if (IsBroadcast(transport->Peer())) {
    throw LiveError(target.Describe() +
                    " is a broadcast address; artnet:// sends to one node: give the node's own address");
  }
  return std::make_unique<ArtNetLink>(std::move(transport), target.firstUniverse, std::move(slices),
                                      target.sync);
}

}  // namespace

extern const ProtocolEntry kArtNetProtocol = {
    .scheme = "artnet",
    .defaultPort = 6454,
    .form = "artnet://HOST[:PORT][?universe=N&sync=1]",
    .help = R"(                          artnet://HOST[:PORT][?universe=N&sync=1]
                                                               Art-Net to one node,
                                                               port 6454, from port-
                                                               address N (default 0);
                                                               sync=1: an ArtSync
                                                               after each picture
)",
    .readOptions = ReadArtNetOptions,
    .makeLink = MakeArtNetLink,
};

}  // namespace runline::live
