// The bootloaders' protocols as exchanges: the bytes a command takes and
// what its reply must look like. The uploader runs them; each protocol only
// writes and reads bytes, so that it can be checked without a port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "board/boards.h"

namespace runline::board {

using Bytes = std::span<const std::uint8_t>;

// One command and its reply.
struct Exchange {
  std::vector<std::uint8_t> request;
  // The whole reply's length, given its first bytes: while they cannot
  // tell it yet, as many as they need to.
  std::function<std::size_t(Bytes)> replyLength;
  // Whether a whole reply is the one expected.
  std::function<bool(Bytes)> accept;
  // The data the reply carries (a signature, a page): where and how much.
  std::size_t payloadAt = 0, payloadBytes = 0;
  int timeoutMs = 1000;
};

class Protocol {
 public:
  virtual ~Protocol() = default;
  // Does the bootloader answer? Sent again until it does or tries run out.
  virtual Exchange Sync() = 0;
  // What comes between an answer and the signature (entering programming).
  virtual std::vector<Exchange> Enter() = 0;
  // The signature's payloads, in the order they come.
  virtual std::vector<Exchange> ReadSignature() = 0;
  // The three signature bytes, 1E first, from the payloads.
  virtual std::array<std::uint8_t, 3> SignatureOf(Bytes payload) const;
  // One whole page written at a byte address.
  virtual std::vector<Exchange> WritePage(std::uint32_t address, Bytes page) = 0;
  // One page read back; its payload is the page.
  virtual std::vector<Exchange> ReadPage(std::uint32_t address, std::size_t bytes) = 0;
  // Leaving the bootloader so that the application starts at once.
  virtual std::vector<Exchange> Leave() = 0;
};

// The protocols. `oldBootloader`: the older Nano's (no leave command that
// starts the application).
std::unique_ptr<Protocol> MakeStk500v1(bool oldBootloader);
std::unique_ptr<Protocol> MakeStk500v2();
std::unique_ptr<Protocol> MakeAvr109();

// A reply of a fixed length.
std::function<std::size_t(Bytes)> FixedLength(std::size_t bytes);

}  // namespace runline::board
