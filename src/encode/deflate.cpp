#include "encode/deflate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace runline {

namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
// Enough of the chain for the sign's repeating rows; longer searches find
// nothing better in its pictures and only take time.
constexpr int kMaxChain = 4096;
constexpr int kHashBits = 15;

// Bits go out least significant first; Huffman codes most significant
// first, so they are reversed on the way in.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void Bits(std::uint32_t value, int count) {
    acc_ |= static_cast<std::uint64_t>(value) << used_;
    used_ += count;
    while (used_ >= 8) {
      out_ += static_cast<char>(acc_ & 0xFF);
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  void Code(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Bits(reversed, length);
  }
  void Flush() {
    if (used_ > 0) Bits(0, 8 - used_);
  }

 private:
  std::string& out_;
  std::uint64_t acc_ = 0;
  int used_ = 0;
};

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

// Code lengths of a Huffman code for these counts, none longer than
// `maxBits`: should the tree grow too deep, the counts are halved (keeping
// every used symbol) and it is built again. At least two symbols get a
// code, so that every decoder takes it as complete.
std::vector<int> CodeLengths(std::vector<std::uint32_t> counts, int maxBits) {
  const std::size_t n = counts.size();
  std::size_t used = 0;
  for (const std::uint32_t c : counts) used += c > 0;
  for (std::size_t i = 0; used < 2 && i < n; ++i) {
    if (counts[i] == 0) {
      counts[i] = 1;
      ++used;
    }
  }
  for (;;) {
    // Nodes 0..n-1 are the symbols; parents follow. Ties go to the lower
    // index, so that the code never depends on the sort's whims.
    std::vector<std::uint64_t> weight;
    std::vector<int> parent;
    using Entry = std::pair<std::uint64_t, int>;
    std::vector<Entry> heap;
    for (std::size_t i = 0; i < n; ++i) {
      weight.push_back(counts[i]);
      parent.push_back(-1);
      if (counts[i] > 0) heap.emplace_back(counts[i], static_cast<int>(i));
    }
    const auto greater = [](const Entry& a, const Entry& b) { return a > b; };
    std::make_heap(heap.begin(), heap.end(), greater);
    while (heap.size() > 1) {
      std::pop_heap(heap.begin(), heap.end(), greater);
      const Entry a = heap.back();
      heap.pop_back();
      std::pop_heap(heap.begin(), heap.end(), greater);
      const Entry b = heap.back();
      heap.pop_back();
      const int node = static_cast<int>(weight.size());
      weight.push_back(a.first + b.first);
      parent.push_back(-1);
      parent[a.second] = node;
      parent[b.second] = node;
      heap.emplace_back(a.first + b.first, node);
      std::push_heap(heap.begin(), heap.end(), greater);
    }
    std::vector<int> lengths(n, 0);
    int longest = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (counts[i] == 0) continue;
      int depth = 0;
      for (int p = parent[i]; p >= 0; p = parent[p]) ++depth;
      lengths[i] = depth;
      longest = std::max(longest, depth);
    }
    if (longest <= maxBits) return lengths;
    for (std::uint32_t& c : counts) {
      if (c > 0) c = (c + 1) / 2;
    }
  }
}

// The canonical codes of these lengths (RFC 1951, 3.2.2).
std::vector<std::uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  std::array<std::uint32_t, 16> perLength{};
  for (const int l : lengths) {
    if (l > 0) ++perLength[l];
  }
  std::array<std::uint32_t, 16> next{};
  std::uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i] > 0) codes[i] = next[lengths[i]]++;
  }
  return codes;
}

// The code lengths of both alphabets, run-length coded with 16 (repeat the
// previous 3-6 times), 17 (3-10 zeros) and 18 (11-138 zeros).
struct LengthRun {
  int symbol;
  int extra;
};

std::vector<LengthRun> RunsOf(const std::vector<int>& lengths) {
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

}  // namespace

std::string ZlibStream(std::string_view data) {
  // The symbols first, found by lazy matching: a match is taken only when
  // the next position does not start a longer one.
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

  // Then one block with codes made for them.
  std::vector<std::uint32_t> literalCounts(286, 0), distanceCounts(30, 0);
  for (const Symbol& s : symbols) {
    ++literalCounts[s.code];
    if (s.distance > 0) ++distanceCounts[DistanceCode(s.distance)];
  }
  std::vector<int> literalLengths = CodeLengths(literalCounts, 15);
  std::vector<int> distanceLengths = CodeLengths(distanceCounts, 15);
  while (literalLengths.size() > 257 && literalLengths.back() == 0) literalLengths.pop_back();
  while (distanceLengths.size() > 1 && distanceLengths.back() == 0) distanceLengths.pop_back();
  std::vector<int> all = literalLengths;
  all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
  const std::vector<LengthRun> runs = RunsOf(all);
  std::vector<std::uint32_t> runCounts(19, 0);
  for (const LengthRun& r : runs) ++runCounts[r.symbol];
  const std::vector<int> runLengths = CodeLengths(runCounts, 7);
  // The order in which the code length code's lengths are sent.
  constexpr std::array<int, 19> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::size_t sentLengths = 19;
  while (sentLengths > 4 && runLengths[kOrder[sentLengths - 1]] == 0) --sentLengths;

  std::string out;
  out += '\x78';  // deflate, a 32 KB window
  out += '\xDA';  // no dictionary, the best compression; a multiple of 31
  BitWriter bits(out);
  bits.Bits(1, 1);  // the last block
  bits.Bits(2, 2);  // dynamic Huffman codes
  bits.Bits(static_cast<std::uint32_t>(literalLengths.size() - 257), 5);
  bits.Bits(static_cast<std::uint32_t>(distanceLengths.size() - 1), 5);
  bits.Bits(static_cast<std::uint32_t>(sentLengths - 4), 4);
  for (std::size_t i = 0; i < sentLengths; ++i)
    bits.Bits(static_cast<std::uint32_t>(runLengths[kOrder[i]]), 3);
  const std::vector<std::uint32_t> runCodes = CanonicalCodes(runLengths);
  constexpr std::array<int, 19> kRunExtra{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (const LengthRun& r : runs) {
    bits.Code(runCodes[r.symbol], runLengths[r.symbol]);
    bits.Bits(static_cast<std::uint32_t>(r.extra), kRunExtra[r.symbol]);
  }
  const std::vector<std::uint32_t> literalCodes = CanonicalCodes(literalLengths);
  const std::vector<std::uint32_t> distanceCodes = CanonicalCodes(distanceLengths);
  for (const Symbol& s : symbols) {
    bits.Code(literalCodes[s.code], literalLengths[s.code]);
    if (s.distance == 0) continue;
    const int l = s.code - 257;
    bits.Bits(static_cast<std::uint32_t>(s.length - kLengthBase[l]), kLengthExtra[l]);
    const int d = DistanceCode(s.distance);
    bits.Code(distanceCodes[d], distanceLengths[d]);
    bits.Bits(static_cast<std::uint32_t>(s.distance - kDistanceBase[d]), kDistanceExtra[d]);
  }
  bits.Flush();
  const std::uint32_t adler = Adler32(data);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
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
