// The packed show put together: the frames' operations for a pricing, the
// repeats over them, version 1's bytes or version 2's codes, the header,
// and the check by the firmware player. The pieces are in packed_*.cpp.
#include "encode/packed.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "encode/firmware_frames.h"
#include "encode/packed_internal.h"

namespace runline {

namespace {

using packed::FrameOpsWriter, packed::Op, packed::RepeatWriter, packed::V1Costs, packed::V2Costs,
    packed::V2Result;

// A version's tables and body, and the deepest nesting of its repeats.
struct Body {
  std::string tables, body;
  int depth = 0;
};

// The frames' operations for a pricing of them, and the repeats over them;
// returns their depth.
template <class Pricing>
int Parse(const FrameSource& frames, const std::vector<std::uint16_t>& table, const Pricing& costs,
          RepeatWriter& repeats) {
  FrameOpsWriter<Pricing> ops(table, costs, [&](const Op& op) { repeats.Add(op); });
  frames.play([&](const Frame& frame, std::uint16_t ms) { ops.Add(frame, ms); });
  return repeats.Finish();
}

Body V1(const FrameSource& frames, const std::vector<std::uint16_t>& table) {
  const V1Costs costs;
  RepeatWriter repeats(costs);
  Body b;
  b.depth = Parse(frames, table, costs, repeats);
  b.body = packed::V1Body(repeats);
  return b;
}

// Each pass prices the operations with the codes of the one before, and
// the smallest result is kept.
Body V2(const FrameSource& frames, const std::vector<std::uint16_t>& table) {
  V2Costs costs;
  std::optional<Body> best;
  for (int pass = 0; pass < packed::kPasses; ++pass) {
    RepeatWriter repeats(costs);
    const int depth = Parse(frames, table, costs, repeats);
    std::optional<V2Result> r = packed::V2Body(repeats);
    if (!r) {
      costs.Nearer();
      continue;
    }
    if (!best || r->tables.size() + r->body.size() < best->tables.size() + best->body.size()) {
      best = Body{std::move(r->tables), std::move(r->body), depth};
    }
    costs = V2Costs(r->lengths);
  }
  if (!best) throw std::logic_error("packed show: every pass's repeats reached too far back");
  return std::move(*best);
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
  const std::vector<std::uint16_t> table = packed::DurationTable(uses);
  const Body b = version == 1 ? V1(frames, table) : V2(frames, table);
  if (b.body.size() > 0xFFFF'FFFFu || count > 0xFFFF'FFFFu) {
    throw std::runtime_error("--format packed: the show does not fit 32-bit sizes");
  }
  std::string out = "RLPK";
  out += static_cast<char>(version);
  out += static_cast<char>(kVisibleColumns);
  out += static_cast<char>(b.depth);
  out += static_cast<char>(table.size());
  AppendLittle32(out, static_cast<std::uint32_t>(count));
  AppendLittle32(out, static_cast<std::uint32_t>(totalMs));
  AppendLittle32(out, static_cast<std::uint32_t>(b.body.size()));
  for (std::uint16_t ms : table) AppendLittle16(out, ms);
  out += b.tables;
  out += b.body;
  packed::CheckPlayback(out, frames);
  return out;
}

std::string EncodePacked(const ShowTimeline& timeline, int version) {
  return EncodePacked(FramesOf(timeline), version);
}

std::string PackedCHeader(const std::string& packed) {
  // Formatted by hand: printf's machinery would grow the web page, which
  // writes this header too, by a tenth.
  std::string out;
  out += "/* The running-line show for a 96 x 7 LED sign, packed by runline-export.\n";
  out += " * Play it with firmware/src/runline_player.c; the format is in docs/packed-format.md. */\n";
  out += "#ifndef RUNLINE_SHOW_H\n#define RUNLINE_SHOW_H\n\n#include <stdint.h>\n\n";
  out += "/* In flash on AVR (read it with pgm_read_byte); plain const data elsewhere. */\n";
  out +=
      "#ifndef RUNLINE_PROGMEM\n#ifdef __AVR__\n#include <avr/pgmspace.h>\n#define RUNLINE_PROGMEM PROGMEM\n";
  out += "#else\n#define RUNLINE_PROGMEM\n#endif\n#endif\n\n";
  out += "#define RUNLINE_SHOW_SIZE " + std::to_string(packed.size()) + "u\n\n";
  out += "static const uint8_t runline_show[RUNLINE_SHOW_SIZE] RUNLINE_PROGMEM = {\n";
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(packed[i]);
    if (i % 16 == 0) out += "  ";
    out += "0x";
    out += "0123456789abcdef"[byte >> 4];
    out += "0123456789abcdef"[byte & 15];
    if (i + 1 < packed.size()) out += ',';
    if (i % 16 == 15 || i + 1 == packed.size()) out += '\n';
  }
  out += "};\n\n#endif /* RUNLINE_SHOW_H */\n";
  return out;
}

}  // namespace runline
