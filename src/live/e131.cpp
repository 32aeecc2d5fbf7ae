// E1.31 (sACN): 170 pixels per universe in consecutive universes
// (live/packets.h), over UDP to one controller or to each universe's
// multicast group; the stream ends with packets marked terminated.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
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
  E131Link(std::unique_ptr<Transport> transport, const Cid& cid, int firstUniverse, std::size_t channels)
      : PictureLink(std::move(transport)), packetizer_(cid, kSourceName, firstUniverse, channels) {}

  void Send(std::span<const std::uint8_t> rgb) override { packetizer_.Packets(rgb, false, out()); }
  // Three times, as receivers may miss one.
  void End(std::span<const std::uint8_t> last) override {
    for (int i = 0; i < 3; ++i) packetizer_.Packets(last, true, out());
  }

 private:
  E131Packetizer packetizer_;
};

}  // namespace

std::unique_ptr<PictureLink> MakeE131Link(const LiveSettings& settings, std::string& warning) {
  const LiveTarget& target = settings.target;
  // The universes are checked first, the host resolved next, and only then
  // is the CID made and kept: nothing is written for a target that fails.
  const std::size_t channels = 3 * settings.layout.PixelCount();
  const std::size_t universes =
      (channels + E131Packetizer::kChannelsPerUniverse - 1) / E131Packetizer::kChannelsPerUniverse;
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
  return std::make_unique<E131Link>(std::move(transport), cid, target.firstUniverse, channels);
}

}  // namespace runline::live
