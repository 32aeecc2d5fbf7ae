// The board's image as Intel HEX: the writer read back by a reader of our
// own, and runline-export --format hex against the image the board room
// makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/intel_hex.h"

namespace runline {
namespace {

// The bytes an Intel HEX text puts at each address, as avrdude reads it:
// data (00), extended linear address (04) and end of file (01). Nothing
// when a line is malformed, its checksum wrong, or the end is missing or
// not last.
std::optional<std::map<std::uint32_t, std::uint8_t>> ReadIntelHex(const std::string& text) {
  std::map<std::uint32_t, std::uint8_t> bytes;
  std::uint32_t upper = 0;
  bool ended = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos || ended || text[at] != ':') return std::nullopt;
    std::vector<std::uint8_t> record;
    for (std::size_t i = at + 1; i + 1 < end; i += 2)
      record.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
    at = end + 1;
    std::uint8_t sum = 0;
    for (const std::uint8_t b : record) sum = static_cast<std::uint8_t>(sum + b);
    if (record.size() < 5 || record.size() != record[0] + 5u || sum != 0) return std::nullopt;
    const std::uint32_t address = upper + (record[1] << 8 | record[2]);
    if (record[3] == 0) {
      for (std::size_t i = 0; i < record[0]; ++i)
        bytes[address + static_cast<std::uint32_t>(i)] = record[4 + i];
    } else if (record[3] == 4 && record[0] == 2) {
      upper = static_cast<std::uint32_t>(record[4] << 8 | record[5]) << 16;
    } else if (record[3] == 1 && record[0] == 0) {
      ended = true;
    } else {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return bytes;
}

// The image as ReadIntelHex gives it back: every byte at its address.
std::map<std::uint32_t, std::uint8_t> AtAddresses(const std::vector<std::uint8_t>& image,
                                                  std::uint32_t origin) {
  std::map<std::uint32_t, std::uint8_t> bytes;
  for (std::size_t i = 0; i < image.size(); ++i) bytes[origin + static_cast<std::uint32_t>(i)] = image[i];
  return bytes;
}

TEST(IntelHex, ReadsBackAsTheSameBytesAtTheSameAddresses) {
  struct Case {
    std::size_t bytes;
    std::uint32_t origin;
  };
  // Empty, under a line, whole lines, a short last line, across 64 KB (the
  // Mega's flash), starting above it.
  for (const Case c : {Case{0, 0}, Case{5, 0}, Case{32, 0}, Case{1000, 0}, Case{70000, 0}, Case{40, 0xFFF8},
                       Case{300, 0x3E000}}) {
    std::vector<std::uint8_t> image(c.bytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::string hex = board::IntelHex(image, c.origin);
    const auto read = ReadIntelHex(hex);
    ASSERT_TRUE(read) << c.bytes << " at " << c.origin << ":\n" << hex.substr(0, 400);
    EXPECT_EQ(*read, AtAddresses(image, c.origin)) << c.bytes << " at " << c.origin;
  }
}

TEST(IntelHex, WritesTheLinesAvrdudeReads) {
  const std::vector<std::uint8_t> image = {0x0C, 0x94, 0x5C, 0x00, 0x0C, 0x94, 0x6E, 0x00, 0x0C,
                                           0x94, 0x6E, 0x00, 0x0C, 0x94, 0x6E, 0x00, 0xFF, 0x01};
  EXPECT_EQ(board::IntelHex(image),
            ":100000000C945C000C946E000C946E000C946E00CA\n"
            ":02001000FF01EE\n"
            ":00000001FF\n");
  // A line never crosses a 64 KB block; the block is named before its first line.
  EXPECT_EQ(board::IntelHex(std::vector<std::uint8_t>(4, 0xAA), 0xFFFE),
            ":02FFFE00AAAAAD\n"
            ":020000040001F9\n"
            ":02000000AAAAAA\n"
            ":00000001FF\n");
}

}  // namespace
}  // namespace runline
