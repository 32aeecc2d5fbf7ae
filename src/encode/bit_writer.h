// Bits packed into bytes, for the encoders whose codes do not fill whole
// bytes. The order in a byte is the format's: deflate and GIF's LZW fill each
// byte from its lowest bit, the packed show's player reads from the highest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace runline {

enum class BitOrder {
  kLowFirst,   // a byte's lowest bit first; a value from its lowest bit
  kHighFirst,  // a byte's highest bit first; a value from its highest bit
};

// Appends whole bytes to a string as the bits come; the last byte, should
// it be partly filled, goes out with Flush.
template <BitOrder kOrder>
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(&out) {}

  // The low `count` bits of `value` (0 to 32).
  void Put(std::uint32_t value, int count) {
    if (count <= 0) return;
    const std::uint64_t bits = value & ((std::uint64_t{1} << count) - 1);
    used_ += count;
    total_ += static_cast<std::size_t>(count);
    if constexpr (kOrder == BitOrder::kLowFirst) {
      pending_ |= bits << (used_ - count);
      for (; used_ >= 8; used_ -= 8, pending_ >>= 8) *out_ += static_cast<char>(pending_ & 0xFF);
    } else {
      pending_ = pending_ << count | bits;
      for (; used_ >= 8; used_ -= 8) *out_ += static_cast<char>((pending_ >> (used_ - 8)) & 0xFF);
      pending_ &= (std::uint64_t{1} << used_) - 1;
    }
  }

  // A prefix code of `length` bits: its highest bit first in either order,
  // as a decoder walks the code's tree from the root.
  void Code(std::uint32_t code, int length) {
    if constexpr (kOrder == BitOrder::kLowFirst) {
      std::uint32_t reversed = 0;
      for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
      Put(reversed, length);
    } else {
      Put(code, length);
    }
  }

  // The last byte, its unused bits zero.
  void Flush() {
    if (used_ > 0) Put(0, 8 - used_);
  }

  // The bits put so far, Flush's padding included.
  std::size_t bits() const { return total_; }

 private:
  std::string* out_;
  std::uint64_t pending_ = 0;  // the bits not yet in a whole byte (fewer than 8 between calls)
  int used_ = 0;
  std::size_t total_ = 0;
};

}  // namespace runline
