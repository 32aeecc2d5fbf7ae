// DDP: the whole picture in packets of up to 1440 bytes to one controller
// (live/packets.h), over UDP; the destination id as its option, and no
// packet that ends a stream.
#include "live/ddp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/numbers.h"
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

constexpr std::string_view kDdpKeys[] = {"id"};

std::unique_ptr<PictureLink> MakeDdpLink(const LiveSettings& settings, std::string&) {
  if (settings.layout.startChannel || settings.layout.universeSize)
    throw LiveError("--start-channel and --universe-size apply to e131:// and artnet:// only");
  const std::uint8_t type = settings.layout.rgbw ? DdpPacketizer::kRgbw8 : DdpPacketizer::kRgb8;
  return std::make_unique<DdpLink>(std::make_unique<UdpLink>(settings.target),
                                   OptionsOf<DdpOptions>(settings.target).id, type);
}

}  // namespace

void DdpOptions::Read(std::string_view, std::string_view value) {
  const std::optional<std::int64_t> n = WholeNumberIn(value, 1, 255);
  if (!n) throw LiveError("id " + Quoted(value) + " is not a destination id " + RangeText(1, 255));
  id = static_cast<std::uint8_t>(*n);
}

extern const ProtocolEntry kDdpProtocol = {
    .scheme = "ddp",
    .defaultPort = 4048,
    .form = "ddp://HOST[:PORT][?id=N]",
    .help = R"(                          ddp://HOST[:PORT][?id=N]             DDP, port 4048, to
                                                               destination id N
                                                               (default 1)
)",
    .queryKeys = kDdpKeys,
    .queryHint = "id=N",
    .newOptions = NewOptions<DdpOptions>,
    .makeLink = MakeDdpLink,
};

}  // namespace runline::live
