#include "live/protocols.h"

#include <algorithm>
#include <vector>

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

bool Holds(std::span<const std::string_view> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::span<const ProtocolEntry* const> Protocols() { return kProtocols; }

const ProtocolEntry* ProtocolNamed(std::string_view scheme) {
  for (const ProtocolEntry* p : kProtocols) {
    if (SameLetters(p->scheme, scheme)) return p;
  }
  return nullptr;
}

void ReadQuery(std::string_view query, LiveTarget& target) {
  const ProtocolEntry& entry = *target.protocol;
  if (!query.empty() && entry.queryKeys.empty())
    throw LiveError(std::string(entry.scheme) + ":// takes no options after '?'");
  std::unique_ptr<ProtocolOptions> options = entry.newOptions ? entry.newOptions(target) : nullptr;
  std::vector<std::string_view> given;
  // In the order written, so that the first fault is the one told.
  for (const UrlOption& option : UrlOptions(query)) {
    if (!Holds(entry.queryKeys, option.key))
      throw LiveError("unknown option " + Quoted(option.item) + " (" + std::string(entry.queryHint) + ")");
    if (Holds(given, option.key)) throw LiveError(std::string(option.key) + "= is given twice");
    given.push_back(option.key);
    options->Read(option.key, option.value);
  }
  target.options = std::move(options);
}

}  // namespace runline::live
