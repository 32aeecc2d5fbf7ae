// STK500 version 1 as Optiboot and the older ATmegaBOOT speak it: every
// command ends with CRC_EOP, every reply is INSYNC, its data, OK.
#include "board/protocol.h"

namespace runline::board {

namespace {

constexpr std::uint8_t kEop = 0x20, kInSync = 0x14, kOk = 0x10;
constexpr std::uint8_t kGetSync = 0x30, kEnterProgMode = 0x50, kLeaveProgMode = 0x51, kLoadAddress = 0x55,
                       kProgPage = 0x64, kReadPage = 0x74, kReadSign = 0x75;
// The older bootloader starts the application after this many commands
// it does not know; its own leave command only answers.
constexpr int kOldBootloaderErrors = 5;
constexpr std::uint8_t kUnknownCommand = 0x00;

// A command whose reply carries `data` bytes between INSYNC and OK.
Exchange Command(std::vector<std::uint8_t> request, std::size_t data = 0) {
  request.push_back(kEop);
  Exchange e;
  e.request = std::move(request);
  e.replyLength = FixedLength(data + 2);
  e.accept = [](Bytes r) { return r.front() == kInSync && r.back() == kOk; };
  e.payloadAt = 1;
  e.payloadBytes = data;
  return e;
}

Exchange LoadAddress(std::uint32_t address) {
  const std::uint32_t word = address / 2;
  return Command({kLoadAddress, static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)});
}

class Stk500v1 final : public Protocol {
 public:
  explicit Stk500v1(bool oldBootloader) : old_(oldBootloader) {}

  Exchange Sync() override {
    Exchange e = Command({kGetSync});
    e.timeoutMs = 200;
    return e;
  }
  std::vector<Exchange> Enter() override { return {Command({kEnterProgMode})}; }
  std::vector<Exchange> ReadSignature() override { return {Command({kReadSign}, 3)}; }

  std::vector<Exchange> WritePage(std::uint32_t address, Bytes page) override {
    std::vector<std::uint8_t> request = {kProgPage, static_cast<std::uint8_t>(page.size() >> 8),
                                         static_cast<std::uint8_t>(page.size()), 'F'};
    request.insert(request.end(), page.begin(), page.end());
    return {LoadAddress(address), Command(std::move(request))};
  }

  std::vector<Exchange> ReadPage(std::uint32_t address, std::size_t bytes) override {
    return {LoadAddress(address),
            Command({kReadPage, static_cast<std::uint8_t>(bytes >> 8), static_cast<std::uint8_t>(bytes), 'F'},
                    bytes)};
  }

  std::vector<Exchange> Leave() override {
    std::vector<Exchange> leave = {Command({kLeaveProgMode})};
    if (old_) {
      // Unanswered commands: the last one jumps to the application.
      Exchange kick;
      kick.request.assign(kOldBootloaderErrors, kUnknownCommand);
      kick.replyLength = FixedLength(0);
      kick.accept = [](Bytes) { return true; };
      leave.push_back(std::move(kick));
    }
    return leave;
  }

 private:
  bool old_;
};

}  // namespace

std::unique_ptr<Protocol> MakeStk500v1(bool oldBootloader) {
  return std::make_unique<Stk500v1>(oldBootloader);
}

std::function<std::size_t(Bytes)> FixedLength(std::size_t bytes) {
  return [bytes](Bytes) { return bytes; };
}

std::array<std::uint8_t, 3> Protocol::SignatureOf(Bytes payload) const {
  std::array<std::uint8_t, 3> signature{};
  for (std::size_t i = 0; i < signature.size() && i < payload.size(); ++i) signature[i] = payload[i];
  return signature;
}

}  // namespace runline::board
