#include "live/url.h"

namespace runline::live {

std::string LiveTarget::Describe() const {
  std::string out = protocol == Protocol::kDdp ? "ddp://" : "e131://";
  if (multicast) {
    out += "multicast";
  } else if (host.find(':') != std::string::npos) {
    out += "[" + host + "]";
  } else {
    out += host;
  }
  return out + ":" + std::to_string(port);
}

}  // namespace runline::live
