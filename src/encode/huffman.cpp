#include "encode/huffman.h"

#include <algorithm>
#include <utility>

namespace runline {

namespace {

// The depth of each counted symbol in a Huffman tree of these weights.
// Nodes 0..n-1 are the symbols, the merged ones follow; the heap's entries
// are (weight, node), so ties go to the lower node.
std::vector<int> TreeDepths(const std::vector<std::uint64_t>& weights) {
  const std::size_t n = weights.size();
  std::vector<int> parent(n, -1);
  using Entry = std::pair<std::uint64_t, int>;
  std::vector<Entry> heap;
  for (std::size_t i = 0; i < n; ++i) {
    if (weights[i] > 0) heap.emplace_back(weights[i], static_cast<int>(i));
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
    const int node = static_cast<int>(parent.size());
    parent.push_back(-1);
    parent[static_cast<std::size_t>(a.second)] = node;
    parent[static_cast<std::size_t>(b.second)] = node;
    heap.emplace_back(a.first + b.first, node);
    std::push_heap(heap.begin(), heap.end(), greater);
  }
  std::vector<int> depths(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (weights[i] == 0) continue;
    int depth = 0;
    for (int p = parent[i]; p >= 0; p = parent[static_cast<std::size_t>(p)]) ++depth;
    depths[i] = std::max(depth, 1);  // a lone symbol is the root: it still needs a bit
  }
  return depths;
}

}  // namespace

std::vector<std::uint8_t> HuffmanLengths(std::span<const std::uint64_t> counts, int maxBits) {
  std::vector<std::uint64_t> weights(counts.begin(), counts.end());
  for (;;) {
    const std::vector<int> depths = TreeDepths(weights);
    if (std::all_of(depths.begin(), depths.end(), [&](int d) { return d <= maxBits; })) {
      return std::vector<std::uint8_t>(depths.begin(), depths.end());
    }
    for (std::uint64_t& w : weights) {
      if (w > 0) w = (w + 1) / 2;
    }
  }
}

std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths) {
  const std::size_t longest = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
  std::vector<std::uint32_t> perLength(longest + 1, 0);
  for (const std::uint8_t l : lengths) {
    if (l > 0) ++perLength[l];
  }
  // The first code of each length.
  std::vector<std::uint32_t> next(longest + 1, 0);
  std::uint32_t code = 0;
  for (std::size_t bits = 1; bits <= longest; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i] > 0) codes[i] = next[lengths[i]]++;
  }
  return codes;
}

}  // namespace runline
