#include "live/link.h"

#include <utility>

namespace runline::live {

PictureLink::PictureLink(std::unique_ptr<Transport> transport) : transport_(std::move(transport)) {
  Transport* to = transport_.get();
  out_ = [to](std::size_t destination, Datagram datagram) { to->Send(destination, datagram); };
}

}  // namespace runline::live
