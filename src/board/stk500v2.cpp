// STK500 version 2 as the Mega 2560's bootloader speaks it: each message in
// a frame (start, sequence, size, token, body, XOR of all), each reply's
// body beginning with the command and its status. Its page writes erase
// the page at a counter of their own, from 0 up: the uploader writes from
// address 0 without gaps.
#include "board/protocol.h"

namespace runline::board {

namespace {

constexpr std::uint8_t kStart = 0x1B, kToken = 0x0E, kStatusOk = 0x00;
constexpr std::uint8_t kSignOn = 0x01, kLoadAddress = 0x06, kEnterProgMode = 0x10, kLeaveProgMode = 0x11,
                       kProgramFlash = 0x13, kReadFlash = 0x14, kReadSignature = 0x1B;
constexpr std::size_t kHeader = 5;  // start, sequence, size (2), token
// The page write's mode: whole pages, written at the end.
constexpr std::uint8_t kPageMode = 0xC1;
// The ISP instructions the body carries; the bootloader ignores them, but
// a programmer would take them.
constexpr std::uint8_t kLoadPageLow = 0x40, kWritePage = 0x4C, kReadProgramLow = 0x20,
                       kReadSignatureByte = 0x30;

class Stk500v2 final : public Protocol {
 public:
  Exchange Sync() override {
    Exchange e = Command({kSignOn});
    e.timeoutMs = 200;
    return e;
  }

  std::vector<Exchange> Enter() override {
    // Timeout, delays, loops, poll value and index, then the ISP's enter.
    return {Command({kEnterProgMode, 200, 100, 25, 32, 0, 0x53, 3, 0xAC, 0x53, 0, 0})};
  }

  std::vector<Exchange> ReadSignature() override {
    std::vector<Exchange> reads;
    for (std::uint8_t i = 0; i < 3; ++i)
      reads.push_back(Command({kReadSignature, 4, kReadSignatureByte, 0, i, 0}, 1));
    return reads;
  }

  std::vector<Exchange> WritePage(std::uint32_t address, Bytes page) override {
    std::vector<std::uint8_t> body = {kProgramFlash,
                                      static_cast<std::uint8_t>(page.size() >> 8),
                                      static_cast<std::uint8_t>(page.size()),
                                      kPageMode,
                                      10,
                                      kLoadPageLow,
                                      kWritePage,
                                      kReadProgramLow,
                                      0,
                                      0};
    body.insert(body.end(), page.begin(), page.end());
    return {LoadAddress(address), Command(std::move(body))};
  }

  std::vector<Exchange> ReadPage(std::uint32_t address, std::size_t bytes) override {
    return {LoadAddress(address), Command({kReadFlash, static_cast<std::uint8_t>(bytes >> 8),
                                           static_cast<std::uint8_t>(bytes), kReadProgramLow},
                                          bytes)};
  }

  std::vector<Exchange> Leave() override { return {Command({kLeaveProgMode, 1, 1})}; }

 private:
  Exchange LoadAddress(std::uint32_t address) {
    const std::uint32_t word = address / 2;
    return Command({kLoadAddress, static_cast<std::uint8_t>(word >> 24),
                    static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word)});
  }

  // A framed command whose reply's body is the command, its status and
  // `data` bytes (a read's data end with a second status).
  Exchange Command(std::vector<std::uint8_t> body, std::size_t data = 0) {
    const std::uint8_t sequence = sequence_++;
    const std::uint8_t command = body.front();
    Exchange e;
    e.request.reserve(kHeader + body.size() + 1);
    for (std::uint8_t b : {kStart, sequence, static_cast<std::uint8_t>(body.size() >> 8),
                           static_cast<std::uint8_t>(body.size()), kToken}) {
      e.request.push_back(b);
    }
    for (std::uint8_t b : body) e.request.push_back(b);
    std::uint8_t check = 0;
    for (std::uint8_t b : e.request) check ^= b;
    e.request.push_back(check);
    e.replyLength = [](Bytes r) {
      if (r.size() < kHeader || r[0] != kStart || r[4] != kToken) return kHeader;
      return kHeader + (std::size_t{r[2]} << 8 | r[3]) + 1;
    };
    e.accept = [sequence, command](Bytes r) {
      std::uint8_t x = 0;
      for (std::uint8_t b : r) x ^= b;
      return r[0] == kStart && r[1] == sequence && r[4] == kToken && x == 0 && r.size() >= kHeader + 3 &&
             r[kHeader] == command && r[kHeader + 1] == kStatusOk;
    };
    e.payloadAt = kHeader + 2;
    e.payloadBytes = data;
    return e;
  }

  std::uint8_t sequence_ = 1;
};

}  // namespace

std::unique_ptr<Protocol> MakeStk500v2() { return std::make_unique<Stk500v2>(); }

}  // namespace runline::board
