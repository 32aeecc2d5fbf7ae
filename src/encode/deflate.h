// The compression PNG needs, written here so that every host (the exporter,
// the window, the page's WebAssembly) makes the same bytes without zlib.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runline {

// `data` as a zlib stream (RFC 1950) holding one deflate block (RFC 1951).
std::string ZlibStream(std::string_view data);

// CRC-32 as PNG chunks and zlib use it (reflected 0xEDB88320, inverted).
std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);

}  // namespace runline
