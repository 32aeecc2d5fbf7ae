// DDP: the whole picture in packets of up to 480 pixels to one controller
// (live/packets.h), over UDP; no options, and no packet that ends a stream.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "live/link.h"
#include "live/packets.h"
#include "live/protocols.h"
#include "live/udp.h"

namespace runline::live {

namespace {

class DdpLink final : public PictureLink {
 public:
  using PictureLink::PictureLink;
  void Send(std::span<const std::uint8_t> rgb) override { packetizer_.Packets(rgb, out()); }
  void End(std::span<const std::uint8_t>) override {}

 private:
  DdpPacketizer packetizer_;
};

std::unique_ptr<PictureLink> MakeDdpLink(const LiveSettings& settings, std::string&) {
  return std::make_unique<DdpLink>(std::make_unique<UdpLink>(settings.target, std::vector<std::string>{}));
}

}  // namespace

extern const ProtocolEntry kDdpProtocol = {
    .scheme = "ddp",
    .defaultPort = 4048,
    .form = "ddp://HOST[:PORT]",
    .help = R"(                          ddp://HOST[:PORT]                    DDP, port 4048
)",
    .readOptions = nullptr,
    .makeLink = MakeDdpLink,
};

}  // namespace runline::live
