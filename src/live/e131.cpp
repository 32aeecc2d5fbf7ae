// E1.31 (sACN): 170 pixels per universe in consecutive universes
// (live/packets.h), over UDP to one controller or to each universe's
// multicast group; the stream ends with packets marked terminated. Its URL
// names the first universe and, for multicast, the interface to send from.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "live/cid.h"
#include "live/link.h"
#include "live/packets.h"
#include "live/protocols.h"
#include "live/udp.h"

namespace runline::live {

namespace {

constexpr char kSourceName[] = "runline";

class E131Link final : public PictureLink {
 public:
  E131Link(std::unique_ptr<Transport> transport, const Cid& cid, int firstUniverse,
           std::vector<UniverseSlice> universes)
      : PictureLink(std::move(transport)),
        packetizer_(cid, kSourceName, firstUniverse, std::move(universes)) {}

  void Send(const Picture& picture) override { packetizer_.Packets(picture.rgb, false, out()); }
  // Three times, as receivers may miss one.
  void End(const Picture& last) override {
    for (int i = 0; i < 3; ++i) packetizer_.Packets(last.rgb, true, out());
  }

 private:
  E131Packetizer packetizer_;
};

// The host "multicast" means the universes' groups; the options are
// universe=N and, for multicast, interface=ADDR.
void ReadE131Options(std::string_view query, LiveTarget& t) {
  t.multicast = SameLetters(t.host, "multicast");
  if (t.multicast) t.host.clear();
  bool universeGiven = false;
  for (const UrlOption& option : UrlOptions(query)) {
    const std::string_view key = option.key, value = option.value;
    if (key == "universe" && !universeGiven) {
      const std::optional<int> u = NumberUpTo(value, kMaxUniverse);
      if (!u) {
        throw LiveError("universe " + Quoted(value) + " is not a universe from 1 to " +
                        std::to_string(kMaxUniverse));
      }
      t.firstUniverse = *u;
      universeGiven = true;
    } else if (key == "interface" && !t.interface) {
      if (!t.multicast) throw LiveError("interface= applies to e131://multicast only");
      if (value.empty() || !std::all_of(value.begin(), value.end(), IsNameChar)) {
        throw LiveError("interface " + Quoted(value) + " is not the IPv4 address of a local interface");
      }
      t.interface = std::string(value);
    } else if (key == "universe" || key == "interface") {
      throw LiveError(std::string(key) + "= is given twice");
    } else {
      throw LiveError("unknown option " + Quoted(option.item) +
                      " (universe=N, and interface=ADDR for multicast)");
    }
  }
}

std::unique_ptr<PictureLink> MakeE131Link(const LiveSettings& settings, std::string& warning) {
  const LiveTarget& target = settings.target;
  // The universes are checked first, the host resolved next, and only then
  // is the CID made and kept: nothing is written for a target that fails.
  const PixelLayout& layout = settings.layout;
  std::vector<UniverseSlice> slices =
      PlanUniverses(layout.PixelCount() * static_cast<std::size_t>(layout.ChannelsPerPixel()),
                    layout.ChannelsPerPixel(), layout.StartChannel(), layout.UniverseSize());
  const std::size_t universes = slices.size();
  const int last = target.firstUniverse + static_cast<int>(universes) - 1;
  if (last > kMaxUniverse) {
    throw LiveError(target.Describe() + ": the sign takes " + std::to_string(universes) + " universes, " +
                    std::to_string(target.firstUniverse) + " to " + std::to_string(last) +
                    ", past the last one, " + std::to_string(kMaxUniverse));
  }
  std::vector<std::string> groups;
  if (target.multicast) {
    for (std::size_t u = 0; u < universes; ++u)
      groups.push_back(MulticastGroupOf(target.firstUniverse + static_cast<int>(u)));
  }
  auto transport = std::make_unique<UdpLink>(target, groups);
  const std::filesystem::path folder = settings.configFolder.empty() ? ConfigFolder() : settings.configFolder;
  const Cid cid = InstallationCid(folder, warning);
  return std::make_unique<E131Link>(std::move(transport), cid, target.firstUniverse, std::move(slices));
}

}  // namespace

extern const ProtocolEntry kE131Protocol = {
    .scheme = "e131",
    .defaultPort = 5568,
    .form = "e131://HOST[:PORT][?universe=N]",
    .help = R"(                          e131://HOST[:PORT][?universe=N]      E1.31 (sACN), port
                                                               5568, universes from
                                                               N (default 1)
                          e131://multicast[?universe=N&interface=ADDR]
                                                               E1.31 to the universes'
                                                               multicast groups
)",
    .readOptions = ReadE131Options,
    .makeLink = MakeE131Link,
};

}  // namespace runline::live
