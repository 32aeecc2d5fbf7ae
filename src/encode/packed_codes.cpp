// Version 2's prefix codes: canonical Huffman codes for each table's
// symbols, and the body written with them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "encode/bit_writer.h"
#include "encode/huffman.h"
#include "encode/packed_internal.h"

namespace runline::packed {

namespace {

// A canonical code: the table as the player reads it (the longest length,
// the number of codes of each length, the symbols in the order of their
// codes) and each symbol's code.
struct Code {
  std::array<std::uint8_t, 256> length{};
  std::array<std::uint16_t, 256> code{};
  std::string table;
};

// The code of the symbols counted, its lengths at most 15 bits.
Code CodeOf(const std::array<std::uint64_t, 256>& counts) {
  Code c;
  const std::vector<std::uint8_t> lengths = HuffmanLengths(counts, 15);
  const std::vector<std::uint32_t> codes = CanonicalCodes(lengths);
  std::copy(lengths.begin(), lengths.end(), c.length.begin());
  std::copy(codes.begin(), codes.end(), c.code.begin());
  const int longest = *std::max_element(lengths.begin(), lengths.end());
  c.table += static_cast<char>(longest);
  std::string symbols;
  for (int len = 1; len <= longest; ++len) {
    int n = 0;
    for (int s = 0; s < 256; ++s) {
      if (lengths[static_cast<std::size_t>(s)] != len) continue;
      symbols += static_cast<char>(s);
      ++n;
    }
    if (n > 255) throw std::logic_error("packed show: a code length with more than 255 symbols");
    c.table += static_cast<char>(n);
  }
  c.table += symbols;
  return c;
}

using Counts = std::array<std::array<std::uint64_t, 256>, kTables>;
using Codes = std::array<Code, kTables>;
using BodyBits = BitWriter<BitOrder::kHighFirst>;

// How often each table's symbols occur in the tokens.
Counts SymbolCounts(const RepeatWriter& w) {
  const std::vector<Token>& tokens = w.tokens();
  Counts counts{};
  for (const Token& t : tokens) {
    if (t.depth > 0) {
      ++counts[kOps][OpSymbol(Kind::kRepeat, false, 0)];
      ++counts[kCounts][t.to - t.from];
      ++counts[kDistances][static_cast<std::size_t>(BitWidth(t.at - tokens[t.from].at))];
      continue;
    }
    const Op& op = w.op(t.id);
    ++counts[kOps][OpSymbol(op.kind, op.ends, op.arg)];
    if (op.kind == Kind::kDuration) continue;
    ++counts[kCounts][op.count];
    for (const char v : op.values) ++counts[kValues][static_cast<std::uint8_t>(v)];
  }
  return counts;
}

void PutSymbol(BodyBits& bits, const Code& code, std::size_t symbol) {
  bits.Code(code.code[symbol], code.length[symbol]);
}

void PutOp(BodyBits& bits, const Codes& codes, const Op& op) {
  PutSymbol(bits, codes[kOps], OpSymbol(op.kind, op.ends, op.arg));
  if (op.kind == Kind::kDuration) {
    if (op.arg == 0) bits.Put(op.ms, 16);
    return;
  }
  PutSymbol(bits, codes[kCounts], op.count);
  for (const char v : op.values) PutSymbol(bits, codes[kValues], static_cast<std::uint8_t>(v));
}

}  // namespace

std::optional<V2Result> V2Body(const RepeatWriter& w) {
  const std::vector<Token>& tokens = w.tokens();
  Counts counts = SymbolCounts(w);
  for (;;) {
    Codes codes;
    V2Result r;
    for (std::size_t t = 0; t < kTables; ++t) {
      codes[t] = CodeOf(counts[t]);
      r.tables += codes[t].table;
      r.lengths[t] = codes[t].length;
    }
    BodyBits bits(r.body);
    std::vector<std::size_t> at;
    at.reserve(tokens.size());
    bool missing = false;
    for (const Token& t : tokens) {
      at.push_back(bits.bits());
      if (t.depth == 0) {
        PutOp(bits, codes, w.op(t.id));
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
      PutSymbol(bits, codes[kOps], OpSymbol(Kind::kRepeat, false, 0));
      PutSymbol(bits, codes[kCounts], t.to - t.from);
      PutSymbol(bits, codes[kDistances], width);
      bits.Put(static_cast<std::uint32_t>(distance), static_cast<int>(width) - 1);
    }
    if (missing) continue;
    bits.Flush();
    return r;
  }
}

}  // namespace runline::packed
