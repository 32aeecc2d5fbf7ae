// The prices of operations in bits, and each frame's cheapest operations: a
// shortest path over its columns.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "encode/packed_internal.h"

namespace runline::packed {

std::size_t V1Costs::Head(Kind kind, int arg, std::size_t count) const {
  return 8 * (V1OpSize(count) + (kind == Kind::kShift && arg != 1 ? 1 : 0));
}
std::size_t V1Costs::Value(std::uint8_t) const { return 8; }
std::size_t V1Costs::Whole(const Op& op) const { return 8 * V1Bytes(op).size(); }
std::size_t V1Costs::Repeat(std::size_t distance, std::size_t, std::size_t span) const {
  return 8 * (V1OpSize(span / 8) + NumberSize(distance / 8));
}
bool V1Costs::Moves() const { return false; }
int V1Costs::MostShift() const { return kMaxShift; }
std::size_t V1Costs::MostTokens() const { return std::numeric_limits<std::size_t>::max(); }

V2Costs::V2Costs() {
  for (auto& t : lengths_) t.fill(0);
  coded_.fill(false);
}
V2Costs::V2Costs(const Lengths& lengths) : lengths_(lengths) {
  for (std::size_t t = 0; t < kTables; ++t)
    coded_[t] = std::any_of(lengths[t].begin(), lengths[t].end(), [](std::uint8_t l) { return l > 0; });
}

std::size_t V2Costs::Head(Kind kind, int arg, std::size_t count) const {
  return Of(kOps, OpSymbol(kind, false, arg), 5) + Of(kCounts, count, 5);
}
std::size_t V2Costs::Value(std::uint8_t v) const { return Of(kValues, v, 6); }
std::size_t V2Costs::Whole(const Op& op) const {
  std::size_t bits = Of(kOps, OpSymbol(op.kind, op.ends, op.arg), 5);
  if (op.kind == Kind::kDuration) return bits + (op.arg == 0 ? 16 : 0);
  bits += Of(kCounts, op.count, 5);
  for (const char v : op.values) bits += Value(static_cast<std::uint8_t>(v));
  return bits;
}
std::size_t V2Costs::Repeat(std::size_t distance, std::size_t tokens, std::size_t) const {
  // The player counts distances in 16 bits; the priced place of a token
  // may differ from the written one, hence the margin.
  if (distance > reach_) return std::numeric_limits<std::size_t>::max() / 4;
  const int width = BitWidth(distance);
  return Of(kOps, OpSymbol(Kind::kRepeat, false, 0), 4) + Of(kCounts, tokens, 5) +
         Of(kDistances, static_cast<std::size_t>(width), 4) + static_cast<std::size_t>(width - 1);
}
bool V2Costs::Moves() const { return true; }
int V2Costs::MostShift() const { return kMaxShift - 1; }  // four bits, signed
std::size_t V2Costs::MostTokens() const { return 255; }
void V2Costs::Nearer() { reach_ /= 2; }

std::size_t V2Costs::Of(Table t, std::size_t symbol, std::size_t guess) const {
  if (symbol > 255) return 64;
  const std::uint8_t n = lengths_[t][symbol];
  if (n) return n;
  return coded_[t] ? 16 : guess;
}

namespace {

std::uint8_t Moved(std::uint8_t v, int rows) {
  v &= 0x7F;
  return static_cast<std::uint8_t>(rows > 0 ? (v << rows) & 0x7F : v >> -rows);
}

// The operation a frame's shortest path takes at a column.
struct Choice {
  Kind kind = Kind::kSkip;
  std::size_t count = 0;
  int arg = 0;
};
using Choices = std::array<Choice, kVisibleColumns + 1>;

// The operations the path takes from column 0 to `unchanged`, where the
// columns that need none begin.
std::vector<Op> OpsOf(const Choices& choice, const Frame& next, std::size_t unchanged) {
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

// The cheapest column operations turning `prev` into `next`, left to right
// (a shortest path over the columns).
template <class Pricing>
std::vector<Op> FrameOps(const Frame& prev, const Frame& next, const Pricing& costs) {
  constexpr std::size_t W = kVisibleColumns;
  constexpr std::size_t kInf = std::numeric_limits<std::size_t>::max() / 2;
  std::array<std::size_t, W + 1> cost{};
  Choices choice{};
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
  return OpsOf(choice, next, unchanged);
}

}  // namespace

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

template <class Pricing>
void FrameOpsWriter<Pricing>::Add(const Frame& frame, std::uint16_t ms) {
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

template class FrameOpsWriter<V1Costs>;
template class FrameOpsWriter<V2Costs>;

}  // namespace runline::packed
