// Art-Net: ArtDmx packets in consecutive port-addresses (live/packets.h) to
// one node over UDP, an ArtSync after each picture when asked; no packet
// ends a stream. Unicast only: a broadcast would light every node on the
// network with the sign.
#include "live/artnet.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>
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
#include "live/universes.h"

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

constexpr std::string_view kArtNetKeys[] = {"universe", "sync"};
constexpr UniverseNumbers kPortAddresses{0, ArtNetPacketizer::kMaxPortAddress, "port-address",
                                         "port-addresses "};

// The IPv4 address the peer is, in host order: an IPv4 one, or one written
// as IPv6 that the kernel sends to over IPv4 (::ffff:a.b.c.d); none for
// any other IPv6 address.
std::optional<in_addr_t> Ipv4Of(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) return ntohl(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr);
  const in6_addr& a6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
  if (peer.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&a6)) return std::nullopt;
  in_addr_t a = 0;
  std::memcpy(&a, &a6.s6_addr[12], sizeof a);
  return ntohl(a);
}

// A broadcast address, as far as this machine can tell, however written:
// the limited one, x.255.255.255 (Art-Net's customary ones), a local
// network's, or a multicast group (IPv6's too, which stand for broadcast
// there).
bool IsBroadcast(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET6 &&
      IN6_IS_ADDR_MULTICAST(&reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr))
    return true;
  const std::optional<in_addr_t> v4 = Ipv4Of(peer);
  if (!v4) return false;
  const in_addr_t a = *v4;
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
  const ArtNetOptions& options = OptionsOf<ArtNetOptions>(target);
  std::vector<UniverseSlice> slices = PlanSignUniverses(settings, options.firstPortAddress, kPortAddresses);
  auto transport = std::make_unique<UdpLink>(target);
  if (IsBroadcast(transport->Peer())) {
    throw LiveError(target.Describe() +
                    " is a broadcast address; artnet:// sends to one node: give the node's own address");
  }
  return std::make_unique<ArtNetLink>(std::move(transport), options.firstPortAddress, std::move(slices),
                                      options.sync);
}

}  // namespace

void ArtNetOptions::Read(std::string_view key, std::string_view value) {
  if (key == "universe") {
    firstPortAddress = ReadFirstUniverse(value, kPortAddresses);
  } else if (value == "0" || value == "1") {
    sync = value == "1";
  } else {
    throw LiveError("sync " + Quoted(value) + " is not 0 or 1");
  }
}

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
    .queryKeys = kArtNetKeys,
    .queryHint = "universe=N, sync=1",
    .newOptions = NewOptions<ArtNetOptions>,
    .makeLink = MakeArtNetLink,
};

}  // namespace runline::live
