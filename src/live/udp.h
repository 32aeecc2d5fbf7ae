// The datagrams' way out: a UDP socket that never blocks, to one controller
// or to a multicast group per destination. A datagram that cannot go is
// dropped and counted with its reason; the show does not wait for a network.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "live/packets.h"
#include "live/url.h"

namespace runline::live {

class UdpLink {
 public:
  // Resolves the host now (LiveError when it does not resolve or the
  // interface is not an address); for multicast, `groups` are the
  // destinations' group addresses, in order.
  UdpLink(const LiveTarget& target, const std::vector<std::string>& groups);
  ~UdpLink();
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;

  // Sends at once or drops it; false when it was dropped.
  bool Send(std::size_t destination, Datagram datagram);

  struct Failure {
    int error = 0;  // errno
    std::uint64_t count = 0;
  };
  std::uint64_t SentPackets() const { return sentPackets_; }
  std::uint64_t DroppedPackets() const { return droppedPackets_; }
  const std::vector<Failure>& Failures() const { return failures_; }

 private:
  void Count(int error);

  int fd_ = -1;
  bool connected_ = false;
  sockaddr_storage peer_{};
  socklen_t peerSize_ = 0;
  std::vector<sockaddr_in> groups_;  // multicast only
  std::uint64_t sentPackets_ = 0, droppedPackets_ = 0;
  std::vector<Failure> failures_;
};

// "Connection refused" and the like; "the send buffer was full" for EAGAIN.
std::string FailureText(int error);

}  // namespace runline::live
