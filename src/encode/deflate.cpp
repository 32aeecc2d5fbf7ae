#include "encode/deflate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "encode/bit_writer.h"
#include "encode/huffman.h"

namespace runline {

namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
// Enough of the chain for the sign's repeating rows; longer searches find
// nothing better in its pictures and only take time.
constexpr int kMaxChain = 4096;
constexpr int kHashBits = 15;

constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                            33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A symbol of the block: a literal or the end (0..256), or a match.
struct Symbol {
  std::uint16_t code;      // literal/length code, 0..285
  std::uint16_t distance;  // 0 for a literal
  std::uint16_t length;
};

int LengthCode(std::size_t length) {
  int l = 28;
  while (kLengthBase[l] > static_cast<int>(length)) --l;
  return l;
}

int DistanceCode(std::size_t distance) {
  int d = 29;
  while (kDistanceBase[d] > static_cast<int>(distance)) --d;
  return d;
}

// A Huffman code's lengths for deflate: at least two symbols get a code,
// so that every decoder takes the code as complete.
std::vector<std::uint8_t> DeflateLengths(std::vector<std::uint64_t> counts, int maxBits) {
  std::size_t used = 0;
  for (const std::uint64_t c : counts) used += c > 0;
  for (std::size_t i = 0; used < 2 && i < counts.size(); ++i) {
    if (counts[i] == 0) {
      counts[i] = 1;
      ++used;
    }
  }
  return HuffmanLengths(counts, maxBits);
}

// The code lengths of both alphabets, run-length coded with 16 (repeat the
// previous 3-6 times), 17 (3-10 zeros) and 18 (11-138 zeros).
struct LengthRun {
  int symbol;
  int extra;
};

std::vector<LengthRun> RunsOf(const std::vector<std::uint8_t>& lengths) {
  std::vector<LengthRun> runs;
  for (std::size_t i = 0; i < lengths.size();) {
    const int l = lengths[i];
    std::size_t same = 1;
    while (i + same < lengths.size() && lengths[i + same] == l) ++same;
    i += same;
    if (l == 0) {
      while (same >= 11) {
        const std::size_t take = std::min<std::size_t>(same, 138);
        runs.push_back({18, static_cast<int>(take - 11)});
        same -= take;
      }
      if (same >= 3) {
        runs.push_back({17, static_cast<int>(same - 3)});
        same = 0;
      }
    } else {
      runs.push_back({l, 0});
      --same;
      while (same >= 3) {
        const std::size_t take = std::min<std::size_t>(same, 6);
        runs.push_back({16, static_cast<int>(take - 3)});
        same -= take;
      }
    }
    for (; same > 0; --same) runs.push_back({l, 0});
  }
  return runs;
}

// Finds the longest earlier match for the bytes at `pos` through a hash of
// their first three bytes; a position is added to the chains once looked at.
class Matcher {
 public:
  explicit Matcher(std::string_view data)
      : data_(data), head_(std::size_t{1} << kHashBits, -1), prev_(kWindow, -1) {}

  struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
  };

  Match Longest(std::size_t pos) const {
    Match best;
    if (pos + kMinMatch > data_.size()) return best;
    const std::size_t limit = std::min(kMaxMatch, data_.size() - pos);
    long candidate = head_[Hash(pos)];
    for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
      const auto c = static_cast<std::size_t>(candidate);
      if (pos - c > kWindow - 1) break;
      std::size_t n = 0;
      while (n < limit && data_[c + n] == data_[pos + n]) ++n;
      if (n > best.length) {
        best = {n, pos - c};
        if (n == limit) break;
      }
      candidate = prev_[c % kWindow];
    }
    if (best.length < kMinMatch) best = {};
    return best;
  }

  void Insert(std::size_t pos) {
    if (pos + kMinMatch > data_.size()) return;
    const std::size_t h = Hash(pos);
    prev_[pos % kWindow] = head_[h];
    head_[h] = static_cast<long>(pos);
  }

 private:
  std::size_t Hash(std::size_t pos) const {
    const auto b = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(data_[i]));
    };
    const std::uint32_t v = b(pos) | b(pos + 1) << 8 | b(pos + 2) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  std::string_view data_;
  std::vector<long> head_;
  std::vector<long> prev_;
};

std::uint32_t Adler32(std::string_view data) {
  std::uint32_t a = 1, b = 0;
  for (const char c : data) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// The block's symbols, found by lazy matching: a match is taken only when
// the next position does not start a longer one.
std::vector<Symbol> LazySymbols(std::string_view data) {
  std::vector<Symbol> symbols;
  Matcher matcher(data);
  // A lookahead that loses is the next position's match: the chains are
  // the same when it is looked up again, so it is kept, not searched twice.
  std::optional<Matcher::Match> ahead;
  for (std::size_t pos = 0; pos < data.size();) {
    const Matcher::Match here = ahead ? *ahead : matcher.Longest(pos);
    ahead.reset();
    matcher.Insert(pos);
    if (here.length > 0 && here.length < kMaxMatch) ahead = matcher.Longest(pos + 1);
    if (here.length == 0 || (ahead && ahead->length > here.length)) {
      symbols.push_back({static_cast<unsigned char>(data[pos]), 0, 0});
      ++pos;
      continue;
    }
    ahead.reset();
    symbols.push_back({static_cast<std::uint16_t>(257 + LengthCode(here.length)),
                       static_cast<std::uint16_t>(here.distance), static_cast<std::uint16_t>(here.length)});
    for (std::size_t i = 1; i < here.length; ++i) matcher.Insert(pos + i);
    pos += here.length;
  }
  symbols.push_back({256, 0, 0});
  return symbols;
}

using DeflateBits = BitWriter<BitOrder::kLowFirst>;

// A code as lengths and the canonical codes made from them.
struct Alphabet {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint32_t> codes;

  explicit Alphabet(std::vector<std::uint8_t> l) : lengths(std::move(l)), codes(CanonicalCodes(lengths)) {}
  void Put(DeflateBits& bits, std::size_t symbol) const { bits.Code(codes[symbol], lengths[symbol]); }
};

// The block's header after its type: the sizes of both alphabets, then
// their code lengths, run-length coded with a code of their own.
void PutCodeLengths(DeflateBits& bits, const Alphabet& literals, const Alphabet& distances) {
  std::vector<std::uint8_t> all = literals.lengths;
  all.insert(all.end(), distances.lengths.begin(), distances.lengths.end());
  const std::vector<LengthRun> runs = RunsOf(all);
  std::vector<std::uint64_t> runCounts(19, 0);
  for (const LengthRun& r : runs) ++runCounts[static_cast<std::size_t>(r.symbol)];
  const Alphabet runCode(DeflateLengths(runCounts, 7));
  // The order in which the code length code's lengths are sent.
  constexpr std::array<int, 19> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::size_t sentLengths = 19;
  while (sentLengths > 4 && runCode.lengths[kOrder[sentLengths - 1]] == 0) --sentLengths;
  bits.Put(static_cast<std::uint32_t>(literals.lengths.size() - 257), 5);
  bits.Put(static_cast<std::uint32_t>(distances.lengths.size() - 1), 5);
  bits.Put(static_cast<std::uint32_t>(sentLengths - 4), 4);
  for (std::size_t i = 0; i < sentLengths; ++i) bits.Put(runCode.lengths[kOrder[i]], 3);
  constexpr std::array<int, 19> kRunExtra{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (const LengthRun& r : runs) {
    runCode.Put(bits, static_cast<std::size_t>(r.symbol));
    bits.Put(static_cast<std::uint32_t>(r.extra), kRunExtra[r.symbol]);
  }
}

// One last block with dynamic codes made for its symbols.
void PutBlock(DeflateBits& bits, const std::vector<Symbol>& symbols) {
  std::vector<std::uint64_t> literalCounts(286, 0), distanceCounts(30, 0);
  for (const Symbol& s : symbols) {
    ++literalCounts[s.code];
    if (s.distance > 0) ++distanceCounts[static_cast<std::size_t>(DistanceCode(s.distance))];
  }
  std::vector<std::uint8_t> literalLengths = DeflateLengths(literalCounts, 15);
  std::vector<std::uint8_t> distanceLengths = DeflateLengths(distanceCounts, 15);
  while (literalLengths.size() > 257 && literalLengths.back() == 0) literalLengths.pop_back();
  while (distanceLengths.size() > 1 && distanceLengths.back() == 0) distanceLengths.pop_back();
  const Alphabet literals(std::move(literalLengths)), distances(std::move(distanceLengths));
  bits.Put(1, 1);  // the last block
  bits.Put(2, 2);  // dynamic Huffman codes
  PutCodeLengths(bits, literals, distances);
  for (const Symbol& s : symbols) {
    literals.Put(bits, s.code);
    if (s.distance == 0) continue;
    const int l = s.code - 257;
    bits.Put(static_cast<std::uint32_t>(s.length - kLengthBase[l]), kLengthExtra[l]);
    const int d = DistanceCode(s.distance);
    distances.Put(bits, static_cast<std::size_t>(d));
    bits.Put(static_cast<std::uint32_t>(s.distance - kDistanceBase[d]), kDistanceExtra[d]);
  }
}

}  // namespace

std::string ZlibStream(std::string_view data) {
  std::string out;
  out += '\x78';  // deflate, a 32 KB window
  out += '\xDA';  // no dictionary, the best compression; a multiple of 31
  DeflateBits bits(out);
  PutBlock(bits, LazySymbols(data));
  bits.Flush();
  AppendBig32(out, Adler32(data));
  return out;
}

std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (const char ch : data) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace runline
