// The later effects played on the virtual clock from their moment in the show:
// a fresh clock takes over the core's own hand-over (the show as the effect
// before leaves it) and plays on tick by tick; t counts from the hand-over.
// Also the frames their tests compare with.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/moments.h"
#include "app/sequencer.h"
#include "app/virtual_clock.h"
#include "matrix/font.h"
#include "support/show_trace.h"

namespace runline::testing {

struct Played {
  ShowRun run;
  ShowState handedOver;                 // as taken over, with the test's marks
  std::unique_ptr<VirtualClock> clock;  // after the last tick; it can play on
  const Show& end() const { return clock->show(); }
};

// Effect `effect` from its moment until Step has passed `last` (by default
// the show's last state). `mark` may change the handed-over show before the
// first tick, e.g. fill memory the effects must leave alone.
inline Played Playing(int effect, std::uint16_t last = kLastState,
                      const std::function<void(Show&)>& mark = {}) {
  Played p;
  p.clock = std::make_unique<VirtualClock>();
  Show& s = p.clock->show();
  TakeOver(s, SnapshotOfEffect(effect));
  if (mark) mark(s);
  p.handedOver = s;
  for (std::uint32_t n = 1; n <= 10000 && s.Step >= 1 && s.Step <= last; ++n) {
    const std::uint16_t step = s.Step;
    p.clock->RunTick();
    p.run.ticks.push_back(TakeShot(*p.clock, n, step));
  }
  p.run.ended = s.Step > kLastState;
  p.run.exceptions = p.clock->exceptions();
  return p;
}

// A phrase of 16 characters in its slots on a dark sign, straight from the font.
inline Frame Laid(std::string_view phrase) {
  Frame f{};
  for (std::size_t k = 0; k < 16 && k < phrase.size(); ++k) {
    auto code = static_cast<std::uint8_t>(phrase[k]);
    if (code >= 192) code = static_cast<std::uint8_t>(code - 64);
    const Glyph& g = GlyphFor(code);
    for (std::size_t j = 0; j < g.size(); ++j) f[6 * k + j] = g[j];
  }
  return f;
}

// A dark sign with runs of bytes, each run from its first column on.
inline Frame FrameOf(std::initializer_list<std::pair<int, std::vector<std::uint8_t>>> runs) {
  Frame f{};
  for (const auto& [first, bytes] : runs) {
    for (std::size_t j = 0; j < bytes.size(); ++j) f.at(static_cast<std::size_t>(first) + j) = bytes[j];
  }
  return f;
}

// Columns first..first+95 of a tick as a frame (bit 7 kept).
inline Frame ColumnsFrom(const TickShot& shot, std::size_t first) {
  Frame f{};
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = shot.columns[first + i];
  return f;
}

}  // namespace runline::testing
