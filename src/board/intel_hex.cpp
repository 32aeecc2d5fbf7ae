#include "board/intel_hex.h"

#include <algorithm>

namespace runline::board {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// One record: ":" count, address, type, data, checksum (the two's
// complement of the sum of all bytes before it).
void AppendRecord(std::string& out, std::uint8_t type, std::uint16_t address,
                  std::span<const std::uint8_t> data) {
  std::uint8_t sum = 0;
  auto put = [&](std::uint8_t byte) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
    sum = static_cast<std::uint8_t>(sum + byte);
  };
  out += ':';
  put(static_cast<std::uint8_t>(data.size()));
  put(static_cast<std::uint8_t>(address >> 8));
  put(static_cast<std::uint8_t>(address));
  put(type);
  for (const std::uint8_t byte : data) put(byte);
  put(static_cast<std::uint8_t>(-sum));
  out += '\n';
}

}  // namespace

std::string IntelHex(std::span<const std::uint8_t> image, std::uint32_t origin) {
  std::string out;
  out.reserve(image.size() / kHexLineBytes * 44 + 16);
  std::uint32_t upper = 0;  // the 64 KB block the data records are in
  for (std::size_t at = 0; at < image.size();) {
    const std::uint32_t address = origin + static_cast<std::uint32_t>(at);
    if (address >> 16 != upper) {
      upper = address >> 16;
      const std::uint8_t block[] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)};
      AppendRecord(out, 4, 0, block);
    }
    // A line never crosses into the next block.
    const std::size_t room = 0x10000 - (address & 0xFFFF);
    const std::size_t n = std::min({kHexLineBytes, image.size() - at, room});
    AppendRecord(out, 0, static_cast<std::uint16_t>(address), image.subspan(at, n));
    at += n;
  }
  AppendRecord(out, 1, 0, {});
  return out;
}

}  // namespace runline::board
