// Version 2's prefix codes: canonical Huffman codes for each table's
// symbols, and the body written with them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "encode/packed_internal.h"

namespace runline::packed {

namespace {

// Bits, the highest of each byte first.
class BitWriter {
 public:
  void Put(std::uint32_t v, int bits) {
    while (bits-- > 0) {
      if (used_ % 8 == 0) bytes_ += '\0';
      if ((v >> bits) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
  }
  std::size_t bits() const { return used_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t used_ = 0;
};

// Huffman code lengths of at most 15 bits for the symbols counted.
std::array<std::uint8_t, 256> CodeLengths(const std::array<std::uint64_t, 256>& counts) {
  std::array<std::uint8_t, 256> lengths{};
  std::array<std::uint64_t, 256> weights = counts;
  for (;;) {
    // Nodes: symbols first, then the merged ones; parent links give depth.
    std::vector<std::uint64_t> weight;
    std::vector<int> parent;
    using Item = std::pair<std::uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    std::vector<int> leaf(256, -1);
    for (int s = 0; s < 256; ++s) {
      if (!weights[static_cast<std::size_t>(s)]) continue;
      leaf[static_cast<std::size_t>(s)] = static_cast<int>(weight.size());
      queue.push({weights[static_cast<std::size_t>(s)], static_cast<int>(weight.size())});
      weight.push_back(weights[static_cast<std::size_t>(s)]);
      parent.push_back(-1);
    }
    if (weight.size() == 1) {
      for (int s = 0; s < 256; ++s)
        lengths[static_cast<std::size_t>(s)] = leaf[static_cast<std::size_t>(s)] >= 0;
      return lengths;
    }
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      const int node = static_cast<int>(weight.size());
      weight.push_back(a.first + b.first);
      parent.push_back(-1);
      parent[static_cast<std::size_t>(a.second)] = node;
      parent[static_cast<std::size_t>(b.second)] = node;
      queue.push({a.first + b.first, node});
    }
    int longest = 0;
    for (int s = 0; s < 256; ++s) {
      int depth = 0;
      for (int n = leaf[static_cast<std::size_t>(s)]; n >= 0 && parent[static_cast<std::size_t>(n)] >= 0;
           n = parent[static_cast<std::size_t>(n)])
        ++depth;
      lengths[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= 15) return lengths;
    // Too long: flatten the counts and try again.
    for (std::uint64_t& w : weights) w = w ? (w + 1) / 2 : 0;
  }
}

// A canonical code: the table as the player reads it (the longest length,
// the number of codes of each length, the symbols in the order of their
// codes) and each symbol's code.
struct Code {
  std::array<std::uint8_t, 256> length{};
  std::array<std::uint16_t, 256> code{};
  std::string table;
};

Code CanonicalCode(const std::array<std::uint8_t, 256>& lengths) {
  Code c;
  c.length = lengths;
  const int longest = *std::max_element(lengths.begin(), lengths.end());
  c.table += static_cast<char>(longest);
  std::string symbols;
  std::uint32_t next = 0;
  for (int len = 1; len <= longest; ++len) {
    int n = 0;
    for (int s = 0; s < 256; ++s) {
      if (lengths[static_cast<std::size_t>(s)] != len) continue;
      c.code[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(next++);
      symbols += static_cast<char>(s);
      ++n;
    }
    if (n > 255) throw std::logic_error("packed show: a code length with more than 255 symbols");
    c.table += static_cast<char>(n);
    next <<= 1;
  }
  c.table += symbols;
  return c;
}

}  // namespace

std::optional<V2Result> V2Body(const RepeatWriter& w) {
  const std::vector<Token>& tokens = w.tokens();
  std::array<std::array<std::uint64_t, 256>, kTables> counts{};
  auto countOp = [&](const Op& op) {
    ++counts[kOps][OpSymbol(op.kind, op.ends, op.arg)];
    if (op.kind == Kind::kDuration) return;
    ++counts[kCounts][op.count];
    for (const char v : op.values) ++counts[kValues][static_cast<std::uint8_t>(v)];
  };
  for (const Token& t : tokens) {
    if (t.depth == 0) {
      countOp(w.op(t.id));
    } else {
      ++counts[kOps][OpSymbol(Kind::kRepeat, false, 0)];
      ++counts[kCounts][t.to - t.from];
      ++counts[kDistances][static_cast<std::size_t>(BitWidth(t.at - tokens[t.from].at))];
    }
  }
  for (;;) {
    std::array<Code, kTables> codes;
    V2Result r;
    for (std::size_t t = 0; t < kTables; ++t) {
      codes[t] = CanonicalCode(CodeLengths(counts[t]));
      r.tables += codes[t].table;
      r.lengths[t] = codes[t].length;
    }
    BitWriter bits;
    auto put = [&](Table t, std::size_t symbol) { bits.Put(codes[t].code[symbol], codes[t].length[symbol]); };
    std::vector<std::size_t> at;
    at.reserve(tokens.size());
    bool missing = false;
    for (const Token& t : tokens) {
      at.push_back(bits.bits());
      if (t.depth == 0) {
        const Op& op = w.op(t.id);
        put(kOps, OpSymbol(op.kind, op.ends, op.arg));
        if (op.kind == Kind::kDuration) {
          if (op.arg == 0) bits.Put(op.ms, 16);
          continue;
        }
        put(kCounts, op.count);
        for (const char v : op.values) put(kValues, static_cast<std::uint8_t>(v));
        continue;
      }
      const std::size_t distance = at.back() - at[t.from];
      if (distance > kMaxDistance) return std::nullopt;
      const std::size_t width = static_cast<std::size_t>(BitWidth(distance));
      if (codes[kDistances].length[width] == 0) {
        ++counts[kDistances][width];
        missing = true;
        break;
      }
      put(kOps, OpSymbol(Kind::kRepeat, false, 0));
      put(kCounts, t.to - t.from);
      put(kDistances, width);
      bits.Put(static_cast<std::uint32_t>(distance), static_cast<int>(width) - 1);
    }
    if (missing) continue;
    r.body = bits.bytes();
    return r;
  }
}

}  // namespace runline::packed
