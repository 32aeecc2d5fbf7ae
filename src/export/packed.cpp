#include "export/packed.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "export/firmware_frames.h"
#include "runline_player.h"

namespace runline {

namespace {

// What an operation does, whatever its version's bytes; the numbers are
// version 2's kinds.
enum class Kind : std::uint8_t { kSkip, kLiteral, kFill, kShift, kMove, kDuration, kRepeat };

// Version 1's kinds: bit 7 of the first byte ends the frame, bits 6..4 are
// the kind, bits 3..0 the count (0: the count follows as a number).
enum V1Kind : std::uint8_t { kV1Skip, kV1Literal, kV1Fill, kV1Scroll, kV1Shift, kV1Duration, kV1Repeat };
constexpr std::uint8_t kEndsFrame = 0x80;
constexpr int kMaxShift = 8;  // shifts tried besides scrolling by one
constexpr int kMaxMove = 6;   // rows a move may take the picture up or down
constexpr int kMaxDepth = RUNLINE_MAX_DEPTH;
constexpr std::size_t kCandidates = 512;  // earlier places tried per repeat
constexpr std::size_t kTableSize = 15;
constexpr int kPasses = 3;  // version 2: pricings tried (a fourth gained nothing on the show)
constexpr std::size_t kMaxDistance = 0xFFFF;  // version 2: bits back to a repeat's first operation

// One operation of a frame.
struct Op {
  Kind kind = Kind::kSkip;
  bool ends = false;        // the frame is complete after it
  int arg = 0;              // shift: the column read; move: rows down; duration: table entry (0: ms)
  std::uint32_t count = 0;  // the columns it covers
  std::uint16_t ms = 0;     // duration
  std::string values;       // literal: the columns' bytes; fill: the one byte
};

// The operation as a key: equal operations, equal keys.
std::string Key(const Op& op) {
  std::string key{static_cast<char>(op.kind),      static_cast<char>(op.ends),
                  static_cast<char>(op.arg),       static_cast<char>(op.count),
                  static_cast<char>(op.ms & 0xFF), static_cast<char>(op.ms >> 8)};
  return key + op.values;
}

void PutNumber(std::string& out, std::uint32_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

std::size_t NumberSize(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

std::string V1Op(V1Kind kind, std::uint32_t count) {
  std::string out(1, static_cast<char>(kind << 4));
  if (count > 0 && count <= 15) {
    out[0] = static_cast<char>(out[0] | static_cast<char>(count));
  } else {
    PutNumber(out, count);
  }
  return out;
}

std::size_t V1OpSize(std::size_t count) { return count <= 15 ? 1 : 1 + NumberSize(count); }

// An operation in version 1's bytes.
std::string V1Bytes(const Op& op) {
  std::string out;
  switch (op.kind) {
    case Kind::kSkip:
      out = V1Op(kV1Skip, op.count);
      break;
    case Kind::kLiteral:
      out = V1Op(kV1Literal, op.count) + op.values;
      break;
    case Kind::kFill:
      out = V1Op(kV1Fill, op.count) + op.values;
      break;
    case Kind::kShift:
      out = V1Op(op.arg == 1 ? kV1Scroll : kV1Shift, op.count);
      if (op.arg != 1) out += static_cast<char>(static_cast<std::int8_t>(op.arg));
      break;
    case Kind::kDuration:
      if (op.arg > 0) {
        out = V1Op(kV1Duration, static_cast<std::uint32_t>(op.arg));
      } else {
        out = std::string(1, static_cast<char>(kV1Duration << 4));
        PutNumber(out, op.ms);
      }
      break;
    case Kind::kMove:
    case Kind::kRepeat:
      throw std::logic_error("packed show: no such operation in version 1");
  }
  if (op.ends) out[0] = static_cast<char>(out[0] | static_cast<char>(kEndsFrame));
  return out;
}

// Version 2's symbols: an operation is kind | ends << 3 | arg << 4 (arg in
// four bits, signed for shifts and moves), then for column operations and
// repeats a count, then values; a repeat's distance is the bit length of
// the distance as a symbol and the rest of it in raw bits.
enum Table { kOps, kCounts, kValues, kDistances, kTables };
std::uint8_t OpSymbol(Kind kind, bool ends, int arg) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(kind) | (ends ? 8u : 0u) |
                                   (static_cast<unsigned>(arg) & 15u) << 4);
}
int BitWidth(std::uint64_t v) {
  int n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// The price of operations, in bits: the cheapest mix of operations for a
// frame and whether a repeat pays both depend on it.
class Costs {
 public:
  virtual ~Costs() = default;
  // A column operation with its count, without its values.
  virtual std::size_t Head(Kind kind, int arg, std::size_t count) const = 0;
  virtual std::size_t Value(std::uint8_t v) const = 0;
  virtual std::size_t Whole(const Op& op) const = 0;
  // A repeat of `tokens` operations and repeats taking `span` bits, which
  // begin `distance` bits before it.
  virtual std::size_t Repeat(std::size_t distance, std::size_t tokens, std::size_t span) const = 0;
  virtual bool Moves() const = 0;
  virtual int MostShift() const = 0;
  virtual std::size_t MostTokens() const = 0;
};

class V1Costs final : public Costs {
 public:
  std::size_t Head(Kind kind, int arg, std::size_t count) const override {
    return 8 * (V1OpSize(count) + (kind == Kind::kShift && arg != 1 ? 1 : 0));
  }
  std::size_t Value(std::uint8_t) const override { return 8; }
  std::size_t Whole(const Op& op) const override { return 8 * V1Bytes(op).size(); }
  std::size_t Repeat(std::size_t distance, std::size_t, std::size_t span) const override {
    return 8 * (V1OpSize(span / 8) + NumberSize(distance / 8));
  }
  bool Moves() const override { return false; }
  int MostShift() const override { return kMaxShift; }
  std::size_t MostTokens() const override { return std::numeric_limits<std::size_t>::max(); }
};

// Code lengths for each table's 256 symbols (0: not in the table).
using Lengths = std::array<std::array<std::uint8_t, 256>, kTables>;

class V2Costs final : public Costs {
 public:
  // Before any count: guesses near what the show's codes come to.
  V2Costs() {
    for (auto& t : lengths_) t.fill(0);
    coded_.fill(false);
  }
  explicit V2Costs(const Lengths& lengths) : lengths_(lengths) {
    for (std::size_t t = 0; t < kTables; ++t)
      coded_[t] = std::any_of(lengths[t].begin(), lengths[t].end(), [](std::uint8_t l) { return l > 0; });
  }

  std::size_t Head(Kind kind, int arg, std::size_t count) const override {
    return Of(kOps, OpSymbol(kind, false, arg), 5) + Of(kCounts, count, 5);
  }
  std::size_t Value(std::uint8_t v) const override { return Of(kValues, v, 6); }
  std::size_t Whole(const Op& op) const override {
    std::size_t bits = Of(kOps, OpSymbol(op.kind, op.ends, op.arg), 5);
    if (op.kind == Kind::kDuration) return bits + (op.arg == 0 ? 16 : 0);
    bits += Of(kCounts, op.count, 5);
    for (const char v : op.values) bits += Value(static_cast<std::uint8_t>(v));
    return bits;
  }
  std::size_t Repeat(std::size_t distance, std::size_t tokens, std::size_t) const override {
    // The player counts distances in 16 bits; the priced place of a token
    // may differ from the written one, hence the margin.
    if (distance > reach_) return std::numeric_limits<std::size_t>::max() / 4;
    const int width = BitWidth(distance);
    return Of(kOps, OpSymbol(Kind::kRepeat, false, 0), 4) + Of(kCounts, tokens, 5) +
           Of(kDistances, static_cast<std::size_t>(width), 4) + static_cast<std::size_t>(width - 1);
  }
  bool Moves() const override { return true; }
  int MostShift() const override { return kMaxShift - 1; }  // four bits, signed
  std::size_t MostTokens() const override { return 255; }
  // After a pass whose repeats reached too far: the same pricing, nearer.
  void Nearer() { reach_ /= 2; }

 private:
  // A symbol's length; one missing from the table is priced high, as adding
  // it costs the table a byte and the codes a little.
  std::size_t Of(Table t, std::size_t symbol, std::size_t guess) const {
    if (symbol > 255) return 64;
    const std::uint8_t n = lengths_[t][symbol];
    if (n) return n;
    return coded_[t] ? 16 : guess;
  }
  Lengths lengths_;
  std::array<bool, kTables> coded_{};  // whether the table has any codes yet
  std::size_t reach_ = kMaxDistance / 2;
};

std::uint8_t Moved(std::uint8_t v, int rows) {
  v &= 0x7F;
  return static_cast<std::uint8_t>(rows > 0 ? (v << rows) & 0x7F : v >> -rows);
}

// The cheapest column operations turning `prev` into `next`, left to right
// (a shortest path over the columns).
template <class Pricing>
std::vector<Op> FrameOps(const Frame& prev, const Frame& next, const Pricing& costs) {
  constexpr std::size_t W = kVisibleColumns;
  constexpr std::size_t kInf = std::numeric_limits<std::size_t>::max() / 2;
  struct Choice {
    Kind kind = Kind::kSkip;
    std::size_t count = 0;
    int arg = 0;
  };
  std::array<std::size_t, W + 1> cost{};
  std::array<Choice, W + 1> choice{};
  // The columns that equal `prev` from here to the end need no operation.
  std::size_t unchanged = W;
  while (unchanged > 0 && prev[unchanged - 1] == next[unchanged - 1]) --unchanged;
  for (std::size_t j = W; j-- > 0;) {
    std::size_t best = kInf;
    Choice pick;
    auto offer = [&](Kind kind, std::size_t count, int arg, std::size_t extra) {
      const std::size_t c = costs.Head(kind, arg, count) + extra + cost[j + count];
      if (c < best) best = c, pick = {kind, count, arg};
    };
    if (j >= unchanged) {
      cost[j] = 0;
      choice[j] = {Kind::kSkip, W - j, 0};
      continue;
    }
    for (std::size_t k = j; k < W && prev[k] == next[k]; ++k) offer(Kind::kSkip, k - j + 1, 0, 0);
    std::size_t values = 0;
    for (std::size_t k = j; k < W; ++k) {
      values += costs.Value(next[k]);
      offer(Kind::kLiteral, k - j + 1, 0, values);
    }
    const std::size_t fill = costs.Value(next[j]);
    for (std::size_t k = j; k < W && next[k] == next[j]; ++k) offer(Kind::kFill, k - j + 1, 0, fill);
    // Column k takes column k + s: from the last frame ahead of the cursor,
    // from this one behind it.
    for (int s = -kMaxShift; s <= kMaxShift; ++s) {
      if (s == 0 || s > costs.MostShift()) continue;
      for (std::size_t k = j;; ++k) {
        const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(k) + s;
        if (k >= W || from < 0 || from >= static_cast<std::ptrdiff_t>(W)) break;
        const std::uint8_t source =
            s > 0 ? prev[static_cast<std::size_t>(from)] : next[static_cast<std::size_t>(from)];
        if (source != next[k]) break;
        offer(Kind::kShift, k - j + 1, s, 0);
      }
    }
    for (int rows = -kMaxMove; costs.Moves() && rows <= kMaxMove; ++rows) {
      if (rows == 0) continue;
      for (std::size_t k = j; k < W && Moved(prev[k], rows) == next[k]; ++k)
        offer(Kind::kMove, k - j + 1, rows, 0);
    }
    cost[j] = best;
    choice[j] = pick;
  }
  std::vector<Op> ops;
  for (std::size_t j = 0; j < unchanged;) {
    const Choice& c = choice[j];
    Op op;
    op.kind = c.kind;
    op.count = static_cast<std::uint32_t>(c.count);
    op.arg = c.arg;
    if (c.kind == Kind::kLiteral)
      op.values.assign(next.begin() + static_cast<std::ptrdiff_t>(j),
                       next.begin() + static_cast<std::ptrdiff_t>(j + c.count));
    if (c.kind == Kind::kFill) op.values.assign(1, static_cast<char>(next[j]));
    ops.push_back(std::move(op));
    j += c.count;
  }
  return ops;
}

// The most frequent durations (used at least twice), for short changes.
std::vector<std::uint16_t> DurationTable(const std::map<std::uint16_t, std::size_t>& uses) {
  std::vector<std::pair<std::size_t, std::uint16_t>> byUse;
  for (const auto& [ms, n] : uses) {
    if (n >= 2) byUse.push_back({n, ms});
  }
  std::stable_sort(byUse.begin(), byUse.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::uint16_t> table;
  for (std::size_t i = 0; i < byUse.size() && i < kTableSize; ++i) table.push_back(byUse[i].second);
  return table;
}

// Each frame's operations in order, as the frames come; the last operation
// of a frame ends it.
template <class Pricing>
class FrameOpsWriter {
 public:
  using Sink = std::function<void(const Op& op)>;
  FrameOpsWriter(const std::vector<std::uint16_t>& table, const Pricing& costs, Sink out)
      : table_(table), costs_(costs), out_(std::move(out)) {}

  void Add(const Frame& frame, std::uint16_t ms) {
    // A show pressed again changes its pictures the same way again.
    std::string change(prev_.begin(), prev_.end());
    change.append(frame.begin(), frame.end());
    auto [it, added] = known_.try_emplace(std::move(change));
    if (added) it->second = FrameOps(prev_, frame, costs_);
    std::vector<Op> ops = it->second;
    if (ms != ms_ || ops.empty()) {
      const auto entry = std::find(table_.begin(), table_.end(), ms);
      Op op;
      op.kind = Kind::kDuration;
      op.ms = ms;
      if (entry != table_.end()) op.arg = static_cast<int>(entry - table_.begin() + 1);
      ops.insert(ops.begin(), op);
      ms_ = ms;
    }
    ops.back().ends = true;
    for (const Op& op : ops) out_(op);
    prev_ = frame;
  }

 private:
  const std::vector<std::uint16_t>& table_;
  const Pricing& costs_;
  Sink out_;
  std::unordered_map<std::string, std::vector<Op>> known_;  // the changes seen, by both frames
  Frame prev_{};
  std::uint16_t ms_ = 0;
};

// An operation, or a repeat of earlier tokens [from, to).
struct Token {
  std::size_t count;     // the operations it stands for
  int depth;             // 0: an operation; n: a repeat nesting n deep
  std::size_t at;        // its place in the body, in bits as priced
  std::uint32_t id;      // an operation: which
  std::size_t from, to;  // a repeat: of tokens [from, to)
};

// Stretches of operations seen before become repeats of the earlier ones
// (greedy, repeats nested at most kMaxDepth deep), the operations taken as
// they come. What is kept grows with the body, not with the operations: the
// earlier stretches are tokens (an operation, or a repeat of earlier
// tokens), and a match looks at most kLookahead operations ahead.
class RepeatWriter {
 public:
  static constexpr std::size_t kLookahead = std::size_t{1} << 16;

  explicit RepeatWriter(const Costs& costs) : costs_(costs) {}

  void Add(const Op& op) {
    const auto [it, added] = ids_.emplace(Key(op), static_cast<std::uint32_t>(ops_.size()));
    if (added) {
      ops_.push_back(op);
      opBits_.push_back(costs_.Whole(op));
    }
    ahead_.push_back(it->second);
    while (ahead_.size() > kLookahead) Step();
  }

  // The tokens, once every operation is in, and the deepest nesting used.
  int Finish() {
    while (!ahead_.empty()) Step();
    return deepest_;
  }
  const std::vector<Token>& tokens() const { return tokens_; }
  const Op& op(std::uint32_t id) const { return ops_[id]; }

 private:
  std::uint64_t PairKey() const { return (static_cast<std::uint64_t>(ahead_[0]) << 32) | ahead_[1]; }

  // Whether the operations token t stands for come next from ahead_[k] on;
  // moves k past them.
  bool Matches(std::size_t t, std::size_t& k) const {
    const Token& tok = tokens_[t];
    if (tok.depth == 0) return ahead_[k++] == tok.id;
    for (std::size_t u = tok.from; u < tok.to; ++u) {
      if (!Matches(u, k)) return false;
    }
    return true;
  }

  // Writes the next operation, or a repeat of earlier tokens that covers it
  // and more.
  void Step() {
    struct Match {
      std::size_t gain = 0, from = 0, to = 0, count = 0, span = 0;
      int depth = 0;
    } best;
    const bool paired = ahead_.size() > 1;
    if (paired) {
      const auto found = starts_.find(PairKey());
      if (found != starts_.end()) {
        const std::vector<std::size_t>& list = found->second;
        for (std::size_t c = list.size(); c-- > 0 && list.size() - c <= kCandidates;) {
          const std::size_t from = list[c];
          std::size_t count = 0;
          int depth = 0;
          for (std::size_t t = from; t < tokens_.size() && t - from < costs_.MostTokens(); ++t) {
            const Token& tok = tokens_[t];
            std::size_t k = count;
            if (count + tok.count > ahead_.size() || !Matches(t, k)) break;
            depth = std::max(depth, tok.depth);
            if (depth + 1 > kMaxDepth) break;
            count += tok.count;
            const std::size_t span = (t + 1 < tokens_.size() ? tokens_[t + 1].at : at_) - tokens_[from].at;
            const std::size_t size = costs_.Repeat(at_ - tokens_[from].at, t + 1 - from, span);
            if (span > size && span - size > best.gain) best = {span - size, from, t + 1, count, span, depth};
          }
        }
      }
    }
    const std::uint64_t key = paired ? PairKey() : 0;
    Token made{1, 0, at_, ahead_.front(), 0, 0};
    if (best.gain > 0) {
      made.count = best.count;
      made.depth = best.depth + 1;
      made.from = best.from;
      made.to = best.to;
      deepest_ = std::max(deepest_, made.depth);
      at_ += best.span - best.gain;
    } else {
      at_ += opBits_[ahead_.front()];
    }
    tokens_.push_back(made);
    if (paired) {
      // Only the latest kCandidates places are ever tried.
      std::vector<std::size_t>& list = starts_[key];
      list.push_back(tokens_.size() - 1);
      if (list.size() > 2 * kCandidates) list.erase(list.begin(), list.end() - kCandidates);
    }
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(made.count));
  }

  const Costs& costs_;
  std::unordered_map<std::string, std::uint32_t> ids_;  // operations by number, to compare quickly
  std::vector<Op> ops_;
  std::vector<std::size_t> opBits_;
  std::deque<std::uint32_t> ahead_;  // the operations not written yet
  std::vector<Token> tokens_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> starts_;  // first two operations -> tokens
  std::size_t at_ = 0;
  int deepest_ = 0;
};

// Version 1's body: the tokens' bytes.
std::string V1Body(const RepeatWriter& w) {
  std::string body;
  std::vector<std::size_t> at;
  const std::vector<Token>& tokens = w.tokens();
  at.reserve(tokens.size());
  for (const Token& t : tokens) {
    at.push_back(body.size());
    if (t.depth == 0) {
      body += V1Bytes(w.op(t.id));
      continue;
    }
    const std::size_t end = t.to < at.size() ? at[t.to] : body.size();
    body += V1Op(kV1Repeat, static_cast<std::uint32_t>(end - at[t.from]));
    PutNumber(body, static_cast<std::uint32_t>(at.back() - at[t.from]));
  }
  return body;
}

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

// Version 2's body for the tokens: their symbols counted, the codes made
// from the counts, the bits written. The distances' bit lengths are known
// only once the bits are: a length the codes miss is counted and the body
// written again. Empty when a repeat reaches farther back than the player
// can follow.
struct V2Result {
  std::string tables, body;
  Lengths lengths;
};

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

void PutLittleEndian(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Plays the bytes with the firmware player and compares every frame.
void CheckPlayback(const std::string& packed, const FrameSource& frames) {
  runline_player p;
  const int opened =
      runline_open(&p, packed.data(), static_cast<std::uint32_t>(packed.size()), runline_read_memory);
  if (opened != RUNLINE_OK)
    throw std::logic_error("packed show: the player refuses the header (" + std::to_string(opened) + ")");
  std::size_t i = 0;
  frames.play([&](const Frame& frame, std::uint16_t want) {
    std::uint16_t ms = 0;
    const int r = runline_next(&p, &ms);
    if (r != RUNLINE_FRAME || ms != want || !std::equal(frame.begin(), frame.end(), p.frame)) {
      throw std::logic_error("packed show: frame " + std::to_string(i) + " plays back wrong (" +
                             std::to_string(r) + ")");
    }
    ++i;
  });
  std::uint16_t ms = 0;
  if (runline_next(&p, &ms) != RUNLINE_END) throw std::logic_error("packed show: frames after the last");
}

}  // namespace

std::string EncodePacked(const FrameSource& frames, int version) {
  if (version != 1 && version != 2)
    throw std::invalid_argument("packed show: no version " + std::to_string(version));
  std::map<std::uint16_t, std::size_t> uses;
  std::size_t count = 0;
  std::int64_t totalMs = 0;
  frames.play([&](const Frame&, std::uint16_t ms) {
    ++uses[ms];
    ++count;
    totalMs += ms;
  });
  const std::vector<std::uint16_t> table = DurationTable(uses);
  // The operations and repeats for a pricing of them, and their depth.
  auto parse = [&](const auto& costs, RepeatWriter& repeats) {
    FrameOpsWriter ops(table, costs, [&](const Op& op) { repeats.Add(op); });
    frames.play([&](const Frame& frame, std::uint16_t ms) { ops.Add(frame, ms); });
    return repeats.Finish();
  };
  std::string tables, body;
  int depth = 0;
  if (version == 1) {
    const V1Costs costs;
    RepeatWriter repeats(costs);
    depth = parse(costs, repeats);
    body = V1Body(repeats);
  } else {
    // Each pass prices the operations with the codes of the one before, and
    // the smallest result is kept.
    V2Costs costs;
    bool written = false;
    for (int pass = 0; pass < kPasses; ++pass) {
      RepeatWriter repeats(costs);
      const int d = parse(costs, repeats);
      std::optional<V2Result> r = V2Body(repeats);
      if (!r) {
        costs.Nearer();
        continue;
      }
      if (!written || r->tables.size() + r->body.size() < tables.size() + body.size()) {
        tables = std::move(r->tables);
        body = std::move(r->body);
        depth = d;
        written = true;
      }
      costs = V2Costs(r->lengths);
    }
    if (!written) throw std::logic_error("packed show: every pass's repeats reached too far back");
  }
  if (body.size() > 0xFFFF'FFFFu || count > 0xFFFF'FFFFu) {
    throw std::runtime_error("--format packed: the show does not fit 32-bit sizes");
  }
  std::string out = "RLPK";
  out += static_cast<char>(version);
  out += static_cast<char>(kVisibleColumns);
  out += static_cast<char>(depth);
  out += static_cast<char>(table.size());
  PutLittleEndian(out, count, 4);
  PutLittleEndian(out, static_cast<std::uint64_t>(totalMs), 4);
  PutLittleEndian(out, body.size(), 4);
  for (std::uint16_t ms : table) PutLittleEndian(out, ms, 2);
  out += tables;
  out += body;
  CheckPlayback(out, frames);
  return out;
}

std::string EncodePacked(const ShowTimeline& timeline, int version) {
  return EncodePacked(FramesOf(timeline), version);
}

std::string PackedCHeader(const std::string& packed) {
  std::string out;
  char buf[96];
  out += "/* The running-line show for a 96 x 7 LED sign, packed by runline-export.\n";
  out += " * Play it with firmware/src/runline_player.c; the format is in docs/packed-format.md. */\n";
  out += "#ifndef RUNLINE_SHOW_H\n#define RUNLINE_SHOW_H\n\n#include <stdint.h>\n\n";
  out += "/* In flash on AVR (read it with pgm_read_byte); plain const data elsewhere. */\n";
  out +=
      "#ifndef RUNLINE_PROGMEM\n#ifdef __AVR__\n#include <avr/pgmspace.h>\n#define RUNLINE_PROGMEM PROGMEM\n";
  out += "#else\n#define RUNLINE_PROGMEM\n#endif\n#endif\n\n";
  std::snprintf(buf, sizeof buf, "#define RUNLINE_SHOW_SIZE %zuu\n\n", packed.size());
  out += buf;
  out += "static const uint8_t runline_show[RUNLINE_SHOW_SIZE] RUNLINE_PROGMEM = {\n";
  for (std::size_t i = 0; i < packed.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s0x%02x%s", i % 16 == 0 ? "  " : "",
                  static_cast<unsigned char>(packed[i]), i + 1 < packed.size() ? "," : "");
    out += buf;
    if (i % 16 == 15 || i + 1 == packed.size()) out += '\n';
  }
  out += "};\n\n#endif /* RUNLINE_SHOW_H */\n";
  return out;
}

}  // namespace runline
