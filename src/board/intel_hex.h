// A flash image as Intel HEX, as avrdude and the boards' tools read it: data
// records (type 00) of 16 bytes a line, an extended linear address record
// (type 04) before the first line above 64 KB, and the end-of-file record.
// The exporter and the page write the same text from the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace runline::board {

inline constexpr std::size_t kHexLineBytes = 16;

// The image's bytes, the first at `origin`, as Intel HEX lines ending in "\n".
std::string IntelHex(std::span<const std::uint8_t> image, std::uint32_t origin = 0);

}  // namespace runline::board
