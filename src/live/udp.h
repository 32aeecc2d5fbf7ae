// The datagrams' way out over a network: a UDP socket that never blocks, to
// one controller or to a multicast group per destination. A datagram that
// cannot go is dropped and counted with its reason (live/transport.h); a
// network down for a while is a link gone.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "live/transport.h"
#include "live/url.h"

namespace runline::live {

class UdpLink final : public Transport {
 public:
  // A network that stays down this long (no interface, no route), with not
  // a datagram sent meanwhile, is a dead link: the link is gone.
  static constexpr std::chrono::seconds kDeadAfter{2};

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
  void NoteDown(int error);

  int fd_ = -1;
  bool connected_ = false;
  std::optional<std::chrono::steady_clock::time_point> downSince_;
  sockaddr_storage peer_{};
  socklen_t peerSize_ = 0;
  std::vector<sockaddr_in> groups_;  // multicast only
};

}  // namespace runline::live
