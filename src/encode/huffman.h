// Prefix codes made for the counts of what they code: the code lengths of a
// Huffman code kept within a longest length, and the canonical codes of the
// lengths. Deflate (the PNG's pictures) and the packed show's version 2 both
// take their codes from here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace runline {

// Each symbol's code length for these counts, none longer than `maxBits`;
// 0 for a symbol not counted. Should the tree grow too deep, the counts are
// halved (keeping every counted symbol) and it is built again. Equal weights
// are merged lower symbol first, so the lengths never depend on a sort's
// whims. A lone counted symbol gets a code of 1 bit.
std::vector<std::uint8_t> HuffmanLengths(std::span<const std::uint64_t> counts, int maxBits);

// The canonical code of these lengths (RFC 1951, 3.2.2): shorter codes
// first, and codes of one length in the order of their symbols, each code
// one more than the one before. 0 for a symbol without a code.
std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths);

}  // namespace runline
