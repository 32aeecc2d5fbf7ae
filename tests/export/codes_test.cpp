// The prefix codes and the bit writer that deflate and the packed show's
// version 2 share. Their bytes are checked whole elsewhere (zlib inflates
// our deflate, the firmware player plays the packed show); here what both
// rely on: codes no longer than asked, complete, made alike on every run,
// and bits in each format's order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encode/bit_writer.h"
#include "encode/huffman.h"

namespace runline {
namespace {

// The Kraft sum of the lengths in units of 2^-maxBits: 2^maxBits for a
// complete code.
std::uint64_t KraftSum(const std::vector<std::uint8_t>& lengths, int maxBits) {
  std::uint64_t sum = 0;
  for (const std::uint8_t l : lengths) {
    if (l > 0) sum += std::uint64_t{1} << (maxBits - l);
  }
  return sum;
}

TEST(HuffmanLengths, AreCompleteWithinTheLongestAndKeepEveryCountedSymbol) {
  std::vector<std::uint64_t> fibonacci{1, 1};
  while (fibonacci.size() < 30) fibonacci.push_back(fibonacci.end()[-1] + fibonacci.end()[-2]);
  std::vector<std::uint64_t> sparse(286, 0);
  for (std::size_t i = 0; i < sparse.size(); i += 7) sparse[i] = i * i + 1;
  const struct {
    const char* what;
    std::vector<std::uint64_t> counts;
    int maxBits;
  } cases[] = {
      {"a tree 29 deep, cut to 7 bits", fibonacci, 7},
      {"a tree 29 deep, cut to 15 bits", fibonacci, 15},
      {"symbols missing between counted ones", sparse, 15},
      {"two symbols", {0, 5, 0, 9}, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> lengths = HuffmanLengths(c.counts, c.maxBits);
    ASSERT_EQ(lengths.size(), c.counts.size());
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      EXPECT_EQ(lengths[i] > 0, c.counts[i] > 0) << "symbol " << i;
      EXPECT_LE(lengths[i], c.maxBits) << "symbol " << i;
    }
    EXPECT_EQ(KraftSum(lengths, c.maxBits), std::uint64_t{1} << c.maxBits);
  }
}

// Ties go to the lower symbol, and a lone symbol still takes a bit: the
// encoders' bytes depend on both.
TEST(HuffmanLengths, TiesGoToTheLowerSymbolAndALoneSymbolTakesABit) {
  EXPECT_EQ(HuffmanLengths(std::vector<std::uint64_t>{1, 1, 1}, 15), (std::vector<std::uint8_t>{2, 2, 1}));
  EXPECT_EQ(HuffmanLengths(std::vector<std::uint64_t>{0, 0, 4, 0}, 15),
            (std::vector<std::uint8_t>{0, 0, 1, 0}));
  EXPECT_EQ(HuffmanLengths(std::vector<std::uint64_t>{0, 0}, 15), (std::vector<std::uint8_t>{0, 0}));
}

// The example of RFC 1951, 3.2.2.
TEST(CanonicalCodes, AreTheDeflateSpecificationsExample) {
  const std::vector<std::uint8_t> lengths{3, 3, 3, 3, 3, 2, 4, 4, 0};
  EXPECT_EQ(CanonicalCodes(lengths), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 0, 14, 15, 0}));
}

template <BitOrder kOrder>
std::string Written(std::size_t* bits = nullptr) {
  std::string out;
  BitWriter<kOrder> w(out);
  w.Put(1, 1);
  w.Put(2, 2);
  w.Put(0x1F, 5);    // a whole byte so far
  w.Put(0x1FF, 4);   // only its low 4 bits: 1111
  w.Code(0b001, 3);  // a code: its highest bit first in either order
  w.Put(0, 0);
  w.Flush();  // and a zero
  if (bits) *bits = w.bits();
  return out;
}

TEST(BitWriter, FillsBytesInTheFormatsOrder) {
  std::size_t bits = 0;
  // Bytes filled from their lowest bit: 1, then 2 from its lowest bit (0 1),
  // then 11111; 1111, the code's 0 0 1 and the padding's 0.
  EXPECT_EQ(Written<BitOrder::kLowFirst>(&bits), std::string("\xFD\x4F", 2));
  EXPECT_EQ(bits, 16u);
  // From their highest bit: 1 10 11111, then 1111 001 0.
  EXPECT_EQ(Written<BitOrder::kHighFirst>(), std::string("\xDF\xF2", 2));
}

}  // namespace
}  // namespace runline
