// What the packed show's pieces share, inside the exporter only: the
// operations a frame is made of, their prices, the repeats that cover
// stretches seen before, and each version's body. EncodePacked (packed.cpp)
// puts them together; packed.h is the interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "encode/firmware_frames.h"
#include "runline_player.h"

namespace runline::packed {

// ---------------------------------------------------------------------------
// The operations and version 1's bytes (packed_ops.cpp).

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
std::string Key(const Op& op);

void PutNumber(std::string& out, std::uint32_t v);

inline std::size_t NumberSize(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

std::string V1Op(V1Kind kind, std::uint32_t count);

inline std::size_t V1OpSize(std::size_t count) { return count <= 15 ? 1 : 1 + NumberSize(count); }

// An operation in version 1's bytes.
std::string V1Bytes(const Op& op);

// Version 2's symbols: an operation is kind | ends << 3 | arg << 4 (arg in
// four bits, signed for shifts and moves), then for column operations and
// repeats a count, then values; a repeat's distance is the bit length of
// the distance as a symbol and the rest of it in raw bits.
enum Table { kOps, kCounts, kValues, kDistances, kTables };
inline std::uint8_t OpSymbol(Kind kind, bool ends, int arg) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(kind) | (ends ? 8u : 0u) |
                                   (static_cast<unsigned>(arg) & 15u) << 4);
}
inline int BitWidth(std::uint64_t v) {
  int n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// The prices and each frame's cheapest operations (packed_price.cpp).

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
  std::size_t Head(Kind kind, int arg, std::size_t count) const override;
  std::size_t Value(std::uint8_t) const override;
  std::size_t Whole(const Op& op) const override;
  std::size_t Repeat(std::size_t distance, std::size_t, std::size_t span) const override;
  bool Moves() const override;
  int MostShift() const override;
  std::size_t MostTokens() const override;
};

// Code lengths for each table's 256 symbols (0: not in the table).
using Lengths = std::array<std::array<std::uint8_t, 256>, kTables>;

class V2Costs final : public Costs {
 public:
  // Before any count: guesses near what the show's codes come to.
  V2Costs();
  explicit V2Costs(const Lengths& lengths);

  std::size_t Head(Kind kind, int arg, std::size_t count) const override;
  std::size_t Value(std::uint8_t v) const override;
  std::size_t Whole(const Op& op) const override;
  std::size_t Repeat(std::size_t distance, std::size_t tokens, std::size_t) const override;
  bool Moves() const override;
  int MostShift() const override;
  std::size_t MostTokens() const override;
  // After a pass whose repeats reached too far: the same pricing, nearer.
  void Nearer();

 private:
  // A symbol's length; one missing from the table is priced high, as adding
  // it costs the table a byte and the codes a little.
  std::size_t Of(Table t, std::size_t symbol, std::size_t guess) const;
  Lengths lengths_;
  std::array<bool, kTables> coded_{};  // whether the table has any codes yet
  std::size_t reach_ = kMaxDistance / 2;
};

// The most frequent durations (used at least twice), for short changes.
std::vector<std::uint16_t> DurationTable(const std::map<std::uint16_t, std::size_t>& uses);

// Each frame's operations in order, as the frames come; the last operation
// of a frame ends it. Made for V1Costs and V2Costs, whose prices the search
// for a frame's operations then calls directly.
template <class Pricing>
class FrameOpsWriter {
 public:
  using Sink = std::function<void(const Op& op)>;
  FrameOpsWriter(const std::vector<std::uint16_t>& table, const Pricing& costs, Sink out)
      : table_(table), costs_(costs), out_(std::move(out)) {}

  void Add(const Frame& frame, std::uint16_t ms);

 private:
  const std::vector<std::uint16_t>& table_;
  const Pricing& costs_;
  Sink out_;
  std::unordered_map<std::string, std::vector<Op>> known_;  // the changes seen, by both frames
  Frame prev_{};
  std::uint16_t ms_ = 0;
};

extern template class FrameOpsWriter<V1Costs>;
extern template class FrameOpsWriter<V2Costs>;

// ---------------------------------------------------------------------------
// The repeats (packed_repeats.cpp).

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

  void Add(const Op& op);

  // The tokens, once every operation is in, and the deepest nesting used.
  int Finish();
  const std::vector<Token>& tokens() const { return tokens_; }
  const Op& op(std::uint32_t id) const { return ops_[id]; }

 private:
  std::uint64_t PairKey() const { return (static_cast<std::uint64_t>(ahead_[0]) << 32) | ahead_[1]; }

  // Whether the operations token t stands for come next from ahead_[k] on;
  // moves k past them.
  bool Matches(std::size_t t, std::size_t& k) const;

  // Writes the next operation, or a repeat of earlier tokens that covers it
  // and more.
  void Step();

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

// ---------------------------------------------------------------------------
// Each version's body (version 1: packed_ops.cpp; version 2, with its prefix
// codes: packed_codes.cpp).

// Version 1's body: the tokens' bytes.
std::string V1Body(const RepeatWriter& w);

// Version 2's body for the tokens: their symbols counted, the codes made
// from the counts, the bits written. The distances' bit lengths are known
// only once the bits are: a length the codes miss is counted and the body
// written again. Empty when a repeat reaches farther back than the player
// can follow.
struct V2Result {
  std::string tables, body;
  Lengths lengths;
};

std::optional<V2Result> V2Body(const RepeatWriter& w);

// ---------------------------------------------------------------------------
// The check (packed_check.cpp).

// Plays the bytes with the firmware player and compares every frame.
void CheckPlayback(const std::string& packed, const FrameSource& frames);

}  // namespace runline::packed
