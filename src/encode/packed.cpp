// The packed show put together: the frames' operations for a pricing, the
// repeats over them, version 1's bytes or version 2's codes, the header,
// and the check by the firmware player. The pieces are in packed_*.cpp.
#include "encode/packed.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "encode/firmware_frames.h"
#include "encode/packed_internal.h"

namespace runline {

namespace {

void PutLittleEndian(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string EncodePacked(const FrameSource& frames, int version) {
  using packed::FrameOpsWriter, packed::Op, packed::RepeatWriter, packed::V1Costs, packed::V2Costs,
      packed::V2Result;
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
    body = packed::V1Body(repeats);
  } else {
    // Each pass prices the operations with the codes of the one before, and
    // the smallest result is kept.
    V2Costs costs;
    bool written = false;
    for (int pass = 0; pass < packed::kPasses; ++pass) {
      RepeatWriter repeats(costs);
      const int d = parse(costs, repeats);
      std::optional<V2Result> r = packed::V2Body(repeats);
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
  packed::CheckPlayback(out, frames);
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
