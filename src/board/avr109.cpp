// AVR109 as Caterina speaks it on the ATmega32U4 boards: one letter a
// command, a carriage return for "done"; addresses in words, big-endian;
// a block write erases its page itself.
#include "board/protocol.h"

namespace runline::board {

namespace {

constexpr std::uint8_t kDone = '\r';
constexpr std::size_t kIdentifierBytes = 7;  // "CATERIN", or another bootloader's seven letters

Exchange Command(std::vector<std::uint8_t> request, std::size_t replyBytes, bool doneAtEnd) {
  Exchange e;
  e.request = std::move(request);
  e.replyLength = FixedLength(replyBytes);
  e.accept = [doneAtEnd](Bytes r) { return !doneAtEnd || r.back() == kDone; };
  e.payloadBytes = doneAtEnd ? 0 : replyBytes;
  return e;
}

Exchange SetAddress(std::uint32_t address) {
  const std::uint32_t word = address / 2;
  return Command({'A', static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)}, 1, true);
}

class Avr109 final : public Protocol {
 public:
  Exchange Sync() override {
    Exchange e = Command({'S'}, kIdentifierBytes, false);
    e.accept = [](Bytes r) {
      for (std::uint8_t c : r) {
        if (c < 0x20 || c > 0x7E) return false;
      }
      return true;
    };
    e.timeoutMs = 300;
    return e;
  }

  std::vector<Exchange> Enter() override { return {Command({'P'}, 1, true)}; }
  std::vector<Exchange> ReadSignature() override { return {Command({'s'}, 3, false)}; }

  // It reads out the signature's last byte first.
  std::array<std::uint8_t, 3> SignatureOf(Bytes payload) const override {
    if (payload.size() < 3) return {};
    return {payload[2], payload[1], payload[0]};
  }

  std::vector<Exchange> WritePage(std::uint32_t address, Bytes page) override {
    std::vector<std::uint8_t> request = {'B', static_cast<std::uint8_t>(page.size() >> 8),
                                         static_cast<std::uint8_t>(page.size()), 'F'};
    request.insert(request.end(), page.begin(), page.end());
    return {SetAddress(address), Command(std::move(request), 1, true)};
  }

  std::vector<Exchange> ReadPage(std::uint32_t address, std::size_t bytes) override {
    return {SetAddress(address),
            Command({'g', static_cast<std::uint8_t>(bytes >> 8), static_cast<std::uint8_t>(bytes), 'F'},
                    bytes, false)};
  }

  std::vector<Exchange> Leave() override { return {Command({'L'}, 1, true), Command({'E'}, 1, true)}; }
};

}  // namespace

std::unique_ptr<Protocol> MakeAvr109() { return std::make_unique<Avr109>(); }

}  // namespace runline::board
