// The column memory of the sign: one byte per LED column, bit r = row r from the top.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace runline {

inline constexpr std::size_t kVisibleColumns = 96;  // columns 0..95 are the sign
inline constexpr std::size_t kMarginEnd = 110;      // 96..109: the entry margin
inline constexpr std::size_t kStagingBase = 200;    // 200 + i feeds the top row of column i
inline constexpr int kRows = 7;

// The 96 visible columns as last drawn (bit 7 off): what a viewer sees.
using Frame = std::array<std::uint8_t, kVisibleColumns>;

// 300 bytes with every access checked, so that a stray index is an error
// at the handler boundary instead of a silent write into other state.
class ColumnMemory {
 public:
  static constexpr std::size_t kSize = 300;

  std::uint8_t& operator[](std::size_t i) {
    Check(i);
    return bytes_[i];
  }
  std::uint8_t operator[](std::size_t i) const {
    Check(i);
    return bytes_[i];
  }
  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

 private:
  static void Check(std::size_t i) {
    if (i >= kSize) throw std::out_of_range("column " + std::to_string(i) + " is outside Columns");
  }
  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace runline
