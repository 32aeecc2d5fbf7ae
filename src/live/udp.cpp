#include "live/udp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "live/layout.h"

namespace runline::live {

UdpLink::UdpLink(const LiveTarget& target, const std::vector<std::string>& groups,
                 const std::optional<std::string>& interface) {
  for (const std::string& group : groups) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(target.port);
    ::inet_pton(AF_INET, group.c_str(), &a.sin_addr);
    groups_.push_back(a);
  }
  in_addr from{};
  if (interface && ::inet_pton(AF_INET, interface->c_str(), &from) != 1) {
    throw LiveError(target.Describe() + ": interface " + *interface + " is not an IPv4 address");
  }
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw LiveError(target.Describe() + ": " + std::strerror(errno));
  if (interface && ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from) != 0) {
    const int err = errno;
    ::close(fd_);
    throw LiveError(target.Describe() + ": cannot send from interface " + *interface + ": " +
                    std::strerror(err));
  }
}

UdpLink::UdpLink(const LiveTarget& target) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target.port);
  if (const int rc = ::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    throw LiveError(target.Describe() + ": the host " + target.host + " does not resolve (" +
                    ::gai_strerror(rc) + ")");
  }
  std::memcpy(&peer_, found->ai_addr, found->ai_addrlen);
  peerSize_ = found->ai_addrlen;
  const int family = found->ai_family;
  ::freeaddrinfo(found);
  fd_ = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw LiveError(target.Describe() + ": " + std::strerror(errno));
  // A controller may be reached through a broadcast address.
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

UdpLink::~UdpLink() {
  if (fd_ >= 0) ::close(fd_);
}

bool UdpLink::Send(std::size_t destination, Datagram datagram) {
  ssize_t sent = -1;
  if (!groups_.empty()) {
    const sockaddr_in& to = groups_.at(destination);
    sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } else {
    // Connected, the socket hears of an unreachable port (ICMP) at a later
    // send; a route that is missing now may be there at the next picture.
    if (!connected_) connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), peerSize_) == 0;
    if (connected_) sent = ::send(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  if (sent < 0) {
    const int error = errno;
    CountDropped(error);
    NoteDown(error);
    return false;
  }
  downSince_.reset();
  CountSent();
  return true;
}

// A refused or unreachable controller may come (a show goes on for it); a
// machine whose network is down has no way to any.
void UdpLink::NoteDown(int error) {
  if (error != ENETDOWN && error != ENETUNREACH && error != ENODEV && error != EADDRNOTAVAIL) {
    downSince_.reset();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!downSince_) downSince_ = now;
  if (now - *downSince_ >= kDeadAfter) MarkGone(error, "the network is down");
}

}  // namespace runline::live
