// The datagrams' way out over a network: a UDP socket that never blocks, to
// one controller or to a multicast group per destination. A datagram that
// cannot go is dropped and counted with its reason (live/transport.h).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "live/transport.h"
#include "live/url.h"

namespace runline::live {

class UdpLink final : public Transport {
 public:
  // To the target's host and port, resolved now: LiveError when it does
  // not resolve.
  explicit UdpLink(const LiveTarget& target);
  // To a multicast group per destination (`groups`, their addresses in
  // order) at the target's port, from the local address `interface` when
  // one is given: LiveError when it is not an address.
  UdpLink(const LiveTarget& target, const std::vector<std::string>& groups,
          const std::optional<std::string>& interface);
  ~UdpLink() override;

  bool Send(std::size_t destination, Datagram datagram) override;
  // The controller's address as resolved (unicast only).
  const sockaddr_storage& Peer() const { return peer_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  sockaddr_storage peer_{};
  socklen_t peerSize_ = 0;
  std::vector<sockaddr_in> groups_;  // multicast only
};

}  // namespace runline::live
