// Numbers laid out as bytes in the order a file format or a protocol fixes:
// the most significant byte first (big-endian: PNG, E1.31, DDP, zlib's
// checksum) or the least significant first (little-endian: GIF, Art-Net's
// OpCode, the packed show's header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace runline {

enum class ByteOrder { kBig, kLittle };

// The low `kBytes` bytes of `v` at `at`, in `kOrder`.
template <ByteOrder kOrder, std::size_t kBytes>
constexpr void PutBytes(std::uint8_t* at, std::uint32_t v) {
  for (std::size_t i = 0; i < kBytes; ++i) {
    at[kOrder == ByteOrder::kBig ? kBytes - 1 - i : i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// The same bytes appended to `out`.
template <ByteOrder kOrder, std::size_t kBytes>
void AppendBytes(std::string& out, std::uint32_t v) {
  std::uint8_t bytes[kBytes];
  PutBytes<kOrder, kBytes>(bytes, v);
  out.append(reinterpret_cast<const char*>(bytes), kBytes);
}

// The low 16 or all 32 bits of `v`, big-endian or little-endian: at `at`...
constexpr void PutBig16(std::uint8_t* at, std::uint32_t v) { PutBytes<ByteOrder::kBig, 2>(at, v); }
constexpr void PutBig32(std::uint8_t* at, std::uint32_t v) { PutBytes<ByteOrder::kBig, 4>(at, v); }
constexpr void PutLittle16(std::uint8_t* at, std::uint32_t v) { PutBytes<ByteOrder::kLittle, 2>(at, v); }
constexpr void PutLittle32(std::uint8_t* at, std::uint32_t v) { PutBytes<ByteOrder::kLittle, 4>(at, v); }

// ... or appended to `out`.
inline void AppendBig16(std::string& out, std::uint32_t v) { AppendBytes<ByteOrder::kBig, 2>(out, v); }
inline void AppendBig32(std::string& out, std::uint32_t v) { AppendBytes<ByteOrder::kBig, 4>(out, v); }
inline void AppendLittle16(std::string& out, std::uint32_t v) { AppendBytes<ByteOrder::kLittle, 2>(out, v); }
inline void AppendLittle32(std::string& out, std::uint32_t v) { AppendBytes<ByteOrder::kLittle, 4>(out, v); }

}  // namespace runline
