#include "live/protocols.h"

namespace runline::live {

// Each defined in its own source.
extern const ProtocolEntry kDdpProtocol;
extern const ProtocolEntry kE131Protocol;
extern const ProtocolEntry kArtNetProtocol;
extern const ProtocolEntry kSerialProtocol;

namespace {

// The table: a protocol is known by its line here.
constexpr const ProtocolEntry* kProtocols[] = {&kDdpProtocol, &kE131Protocol, &kArtNetProtocol,
                                               &kSerialProtocol};

}  // namespace

std::span<const ProtocolEntry* const> Protocols() { return kProtocols; }

const ProtocolEntry* ProtocolNamed(std::string_view scheme) {
  for (const ProtocolEntry* p : kProtocols) {
    if (SameLetters(p->scheme, scheme)) return p;
  }
  return nullptr;
}

}  // namespace runline::live
