// E1.31 (sACN): 170 pixels per universe in consecutive universes
// (live/packets.h), over UDP to one controller or to each universe's
// multicast group; the stream ends with packets marked terminated. Its URL
// names the first universe and, for multicast, the interface to send from.
#include "live/e131.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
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
#include "live/universes.h"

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

constexpr std::string_view kE131Keys[] = {"universe", "interface"};
constexpr UniverseNumbers kUniverses{1, kMaxUniverse, "universe", ""};

// The host "multicast", in any case, means the universes' groups.
std::unique_ptr<ProtocolOptions> NewE131Options(LiveTarget& target) {
  auto options = std::make_unique<E131Options>();
  options->multicast = SameLetters(target.host, "multicast");
  if (options->multicast) target.host = "multicast";
  return options;
}

std::unique_ptr<PictureLink> MakeE131Link(const LiveSettings& settings, std::string& warning) {
  const LiveTarget& target = settings.target;
  const E131Options& options = OptionsOf<E131Options>(target);
  // The universes are checked first, the host resolved next, and only then
  // is the CID made and kept: nothing is written for a target that fails.
  std::vector<UniverseSlice> slices = PlanSignUniverses(settings, options.firstUniverse, kUniverses);
  std::unique_ptr<UdpLink> transport;
  if (options.multicast) {
    std::vector<std::string> groups;
    for (std::size_t u = 0; u < slices.size(); ++u)
      groups.push_back(MulticastGroupOf(options.firstUniverse + static_cast<int>(u)));
    transport = std::make_unique<UdpLink>(target, groups, options.interface);
  } else {
    transport = std::make_unique<UdpLink>(target);
  }
  const std::filesystem::path folder = settings.configFolder.empty() ? ConfigFolder() : settings.configFolder;
  const Cid cid = InstallationCid(folder, warning);
  return std::make_unique<E131Link>(std::move(transport), cid, options.firstUniverse, std::move(slices));
}

}  // namespace

void E131Options::Read(std::string_view key, std::string_view value) {
  if (key == "universe") {
    firstUniverse = ReadFirstUniverse(value, kUniverses);
    return;
  }
  if (!multicast) throw LiveError("interface= applies to e131://multicast only");
  if (value.empty() || !std::all_of(value.begin(), value.end(), IsNameChar)) {
    throw LiveError("interface " + Quoted(value) + " is not the IPv4 address of a local interface");
  }
  interface = std::string(value);
}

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
    .queryKeys = kE131Keys,
    .queryHint = "universe=N, and interface=ADDR for multicast",
    .newOptions = NewE131Options,
    .makeLink = MakeE131Link,
};

}  // namespace runline::live
