#include "export/packed.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "export/firmware_frames.h"
#include "runline_player.h"

namespace runline {

namespace {

// The operations, as the player reads them: bit 7 ends the frame, bits 6..4
// are the kind, bits 3..0 the count (0: the count follows as a number).
enum Kind : std::uint8_t { kSkip, kLiteral, kFill, kScroll, kShift, kDuration, kRepeat };
constexpr std::uint8_t kEndsFrame = 0x80;
constexpr int kMaxShift = 8;  // shifts tried besides scrolling by one
constexpr int kMaxDepth = RUNLINE_MAX_DEPTH;
constexpr std::size_t kCandidates = 512;  // earlier places tried per repeat
constexpr std::size_t kTableSize = 15;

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

std::string Op(Kind kind, std::uint32_t count) {
  std::string out(1, static_cast<char>(kind << 4));
  if (count > 0 && count <= 15) {
    out[0] = static_cast<char>(out[0] | static_cast<char>(count));
  } else {
    PutNumber(out, count);
  }
  return out;
}

std::size_t OpSize(std::size_t count) { return count <= 15 ? 1 : 1 + NumberSize(count); }

// The cheapest column operations turning `prev` into `next`, left to right
// (a shortest path over the columns).
std::vector<std::string> FrameOps(const Frame& prev, const Frame& next) {
  constexpr std::size_t W = kVisibleColumns;
  constexpr std::size_t kInf = std::numeric_limits<std::size_t>::max() / 2;
  struct Choice {
    Kind kind = kSkip;
    std::size_t count = 0;
    int offset = 0;
  };
  std::array<std::size_t, W + 1> cost{};
  std::array<Choice, W + 1> choice{};
  // The columns that equal `prev` from here to the end need no operation.
  std::size_t unchanged = W;
  while (unchanged > 0 && prev[unchanged - 1] == next[unchanged - 1]) --unchanged;
  for (std::size_t j = W; j-- > 0;) {
    std::size_t best = kInf;
    Choice pick;
    auto offer = [&](Kind kind, std::size_t count, int offset, std::size_t extra) {
      const std::size_t c = OpSize(count) + extra + cost[j + count];
      if (c < best) best = c, pick = {kind, count, offset};
    };
    if (j >= unchanged) {
      cost[j] = 0;
      choice[j] = {kSkip, W - j, 0};
      continue;
    }
    for (std::size_t k = j; k < W && prev[k] == next[k]; ++k) offer(kSkip, k - j + 1, 0, 0);
    for (std::size_t k = j; k < W; ++k) offer(kLiteral, k - j + 1, 0, k - j + 1);
    for (std::size_t k = j; k < W && next[k] == next[j]; ++k) offer(kFill, k - j + 1, 0, 1);
    // Column k takes column k + s: from the last frame ahead of the cursor,
    // from this one behind it.
    for (int s = -kMaxShift; s <= kMaxShift; ++s) {
      if (s == 0) continue;
      for (std::size_t k = j;; ++k) {
        const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(k) + s;
        if (k >= W || from < 0 || from >= static_cast<std::ptrdiff_t>(W)) break;
        const std::uint8_t source =
            s > 0 ? prev[static_cast<std::size_t>(from)] : next[static_cast<std::size_t>(from)];
        if (source != next[k]) break;
        offer(s == 1 ? kScroll : kShift, k - j + 1, s, s == 1 ? 0 : 1);
      }
    }
    cost[j] = best;
    choice[j] = pick;
  }
  std::vector<std::string> ops;
  for (std::size_t j = 0; j < unchanged;) {
    const Choice& c = choice[j];
    std::string op = Op(c.kind, static_cast<std::uint32_t>(c.count));
    if (c.kind == kLiteral)
      op.append(next.begin() + static_cast<std::ptrdiff_t>(j),
                next.begin() + static_cast<std::ptrdiff_t>(j + c.count));
    if (c.kind == kFill) op += static_cast<char>(next[j]);
    if (c.kind == kShift) op += static_cast<char>(static_cast<std::int8_t>(c.offset));
    ops.push_back(std::move(op));
    j += c.count;
  }
  return ops;
}

// The most frequent durations (used at least twice), for one-byte changes.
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
class FrameOpsWriter {
 public:
  using Sink = std::function<void(const std::string& op)>;
  FrameOpsWriter(const std::vector<std::uint16_t>& table, Sink out) : table_(table), out_(std::move(out)) {}

  void Add(const Frame& frame, std::uint16_t ms) {
    // A show pressed again changes its pictures the same way again.
    std::string change(prev_.begin(), prev_.end());
    change.append(frame.begin(), frame.end());
    auto [it, added] = known_.try_emplace(std::move(change));
    if (added) it->second = FrameOps(prev_, frame);
    std::vector<std::string> ops = it->second;
    if (ms != ms_ || ops.empty()) {
      const auto entry = std::find(table_.begin(), table_.end(), ms);
      std::string op = Op(kDuration, 0);
      if (entry != table_.end()) {
        op = Op(kDuration, static_cast<std::uint32_t>(entry - table_.begin() + 1));
      } else {
        op.resize(1);
        PutNumber(op, ms);
      }
      ops.insert(ops.begin(), op);
      ms_ = ms;
    }
    ops.back()[0] = static_cast<char>(ops.back()[0] | static_cast<char>(kEndsFrame));
    for (const std::string& op : ops) out_(op);
    prev_ = frame;
  }

 private:
  const std::vector<std::uint16_t>& table_;
  Sink out_;
  std::unordered_map<std::string, std::vector<std::string>> known_;  // the changes seen, by both frames
  Frame prev_{};
  std::uint16_t ms_ = 0;
};

// Stretches of operations seen before become repeats of the earlier bytes
// (greedy, repeats nested at most kMaxDepth deep), the operations taken as
// they come. What is kept grows with the body, not with the operations: the
// earlier stretches are tokens (an operation, or a repeat of earlier
// tokens), and a match looks at most kLookahead operations ahead.
class RepeatWriter {
 public:
  static constexpr std::size_t kLookahead = std::size_t{1} << 16;

  void Add(const std::string& op) {
    const auto [it, added] = ids_.emplace(op, static_cast<std::uint32_t>(opOf_.size()));
    if (added) opOf_.push_back(op);
    ahead_.push_back(it->second);
    while (ahead_.size() > kLookahead) Step();
  }

  // The body, once every operation is in, and the deepest nesting used.
  std::pair<std::string, int> Finish() {
    while (!ahead_.empty()) Step();
    return {std::move(body_), deepest_};
  }

 private:
  struct Token {
    std::size_t count;     // the operations it stands for
    int depth;             // 0: an operation; n: a repeat nesting n deep
    std::size_t at;        // its place in the body
    std::uint32_t id;      // an operation: which
    std::size_t from, to;  // a repeat: of tokens [from, to)
  };

  std::uint64_t Key() const { return (static_cast<std::uint64_t>(ahead_[0]) << 32) | ahead_[1]; }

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

  // Writes the next operation, or a repeat of earlier bytes that covers it
  // and more.
  void Step() {
    struct Match {
      std::size_t gain = 0, from = 0, to = 0, count = 0, bytes = 0;
      int depth = 0;
    } best;
    const bool paired = ahead_.size() > 1;
    if (paired) {
      const auto found = starts_.find(Key());
      if (found != starts_.end()) {
        const std::vector<std::size_t>& list = found->second;
        for (std::size_t c = list.size(); c-- > 0 && list.size() - c <= kCandidates;) {
          const std::size_t from = list[c];
          std::size_t count = 0;
          int depth = 0;
          for (std::size_t t = from; t < tokens_.size(); ++t) {
            const Token& tok = tokens_[t];
            std::size_t k = count;
            if (count + tok.count > ahead_.size() || !Matches(t, k)) break;
            depth = std::max(depth, tok.depth);
            if (depth + 1 > kMaxDepth) break;
            count += tok.count;
            const std::size_t bytes =
                (t + 1 < tokens_.size() ? tokens_[t + 1].at : body_.size()) - tokens_[from].at;
            const std::size_t size = OpSize(bytes) + NumberSize(body_.size() - tokens_[from].at);
            if (bytes > size && bytes - size > best.gain)
              best = {bytes - size, from, t + 1, count, bytes, depth};
          }
        }
      }
    }
    const std::uint64_t key = paired ? Key() : 0;
    Token made{1, 0, body_.size(), ahead_.front(), 0, 0};
    if (best.gain > 0) {
      body_ += Op(kRepeat, static_cast<std::uint32_t>(best.bytes));
      PutNumber(body_, static_cast<std::uint32_t>(made.at - tokens_[best.from].at));
      made.count = best.count;
      made.depth = best.depth + 1;
      made.from = best.from;
      made.to = best.to;
      deepest_ = std::max(deepest_, made.depth);
    } else {
      body_ += opOf_[ahead_.front()];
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

  std::unordered_map<std::string, std::uint32_t> ids_;  // operations by number, to compare quickly
  std::vector<std::string> opOf_;
  std::deque<std::uint32_t> ahead_;  // the operations not written yet
  std::vector<Token> tokens_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> starts_;  // first two operations -> tokens
  std::string body_;
  int deepest_ = 0;
};

void PutLittleEndian(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Plays the bytes with the firmware player and compares every frame.
void CheckPlayback(const std::string& packed, const FrameSource& frames) {
  runline_player p;
  if (runline_open(&p, packed.data(), static_cast<std::uint32_t>(packed.size()), runline_read_memory) !=
      RUNLINE_OK) {
    throw std::logic_error("packed show: the player refuses the header");
  }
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

std::string EncodePacked(const FrameSource& frames) {
  // Three passes: the durations, the operations, the check.
  std::map<std::uint16_t, std::size_t> uses;
  std::size_t count = 0;
  std::int64_t totalMs = 0;
  frames.play([&](const Frame&, std::uint16_t ms) {
    ++uses[ms];
    ++count;
    totalMs += ms;
  });
  const std::vector<std::uint16_t> table = DurationTable(uses);
  RepeatWriter repeats;
  FrameOpsWriter ops(table, [&](const std::string& op) { repeats.Add(op); });
  frames.play([&](const Frame& frame, std::uint16_t ms) { ops.Add(frame, ms); });
  const auto [body, depth] = repeats.Finish();
  if (body.size() > 0xFFFF'FFFFu || count > 0xFFFF'FFFFu) {
    throw std::runtime_error("--format packed: the show does not fit 32-bit sizes");
  }
  std::string out = "RLPK";
  out += static_cast<char>(1);  // version
  out += static_cast<char>(kVisibleColumns);
  out += static_cast<char>(depth);
  out += static_cast<char>(table.size());
  PutLittleEndian(out, count, 4);
  PutLittleEndian(out, static_cast<std::uint64_t>(totalMs), 4);
  PutLittleEndian(out, body.size(), 4);
  for (std::uint16_t ms : table) PutLittleEndian(out, ms, 2);
  out += body;
  CheckPlayback(out, frames);
  return out;
}

std::string EncodePacked(const ShowTimeline& timeline) { return EncodePacked(FramesOf(timeline)); }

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
