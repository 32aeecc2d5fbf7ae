#include "live/transport.h"

#include <cerrno>
#include <cstring>

namespace runline::live {

void Transport::CountDropped(int error) {
  ++droppedPackets_;
  for (Failure& f : failures_) {
    if (f.error == error) {
      ++f.count;
      return;
    }
  }
  failures_.push_back({error, 1});
}

std::string FailureText(int error) {
  if (error == EAGAIN || error == EWOULDBLOCK) return "the send buffer was full";
  return std::strerror(error);
}

}  // namespace runline::live
