// The repeats: stretches of operations seen before, written as a reference
// to the earlier ones.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "encode/packed_internal.h"

namespace runline::packed {

void RepeatWriter::Add(const Op& op) {
  const auto [it, added] = ids_.emplace(Key(op), static_cast<std::uint32_t>(ops_.size()));
  if (added) {
    ops_.push_back(op);
    opBits_.push_back(costs_.Whole(op));
  }
  ahead_.push_back(it->second);
  while (ahead_.size() > kLookahead) Step();
}

int RepeatWriter::Finish() {
  while (!ahead_.empty()) Step();
  return deepest_;
}

bool RepeatWriter::Matches(std::size_t t, std::size_t& k) const {
  const Token& tok = tokens_[t];
  if (tok.depth == 0) return ahead_[k++] == tok.id;
  for (std::size_t u = tok.from; u < tok.to; ++u) {
    if (!Matches(u, k)) return false;
  }
  return true;
}

void RepeatWriter::Step() {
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

}  // namespace runline::packed
