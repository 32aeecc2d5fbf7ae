// DDP: the whole picture in packets of up to 1440 bytes to one controller
// (live/packets.h), over UDP; the destination id as its option, and no
// packet that ends a stream.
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

class DdpLink final : public PictureLink {
 public:
  DdpLink(std::unique_ptr<Transport> transport, std::uint8_t id, std::uint8_t type)
      : PictureLink(std::move(transport)), packetizer_(id, type) {}
  void Send(const Picture& picture) override { packetizer_.Packets(picture.rgb, out()); }
  void End(const Picture&) override {}

 private:
  DdpPacketizer packetizer_;
};

void ReadDdpOptions(std::string_view query, LiveTarget& t) {
  bool idGiven = false;
  for (const UrlOption& option : UrlOptions(query)) {
    if (option.key == "id" && !idGiven) {
      const std::optional<int> id = NumberUpTo(option.value, 255);
      if (!id) throw LiveError("id " + Quoted(option.value) + " is not a destination id from 1 to 255");
      t.ddpId = static_cast<std::uint8_t>(*id);
      idGiven = true;
    } else if (option.key == "id") {
      throw LiveError("id= is given twice");
    } else {
      throw LiveError("unknown option " + Quoted(option.item) + " (id=N)");
    }
  }
}

std::unique_ptr<PictureLink> MakeDdpLink(const LiveSettings& settings, std::string&) {
  if (settings.layout.startChannel || settings.layout.universeSize)
    throw LiveError("--start-channel and --universe-size apply to e131:// and artnet:// only");
  const std::uint8_t type = settings.layout.rgbw ? DdpPacketizer::kRgbw8 : DdpPacketizer::kRgb8;
  return std::make_unique<DdpLink>(std::make_unique<UdpLink>(settings.target, std::vector<std::string>{}),
                                   settings.target.ddpId, type);
}

}  // namespace

extern const ProtocolEntry kDdpProtocol = {
    .scheme = "ddp",
    .defaultPort = 4048,
    .form = "ddp://HOST[:PORT][?id=N]",
    .help = R"(                          ddp://HOST[:PORT][?id=N]             DDP, port 4048, to
                                                               destination id N
                                                               (default 1)
)",
    .readOptions = ReadDdpOptions,
    .makeLink = MakeDdpLink,
};

}  // namespace runline::live
