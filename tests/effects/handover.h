// The late effects played on the virtual clock from the point where an
// earlier effect hands the show over, tick by tick, until the show has passed
// its last state. Lets them be tested before the effects ahead of them exist.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "app/sequencer.h"
#include "app/virtual_clock.h"
#include "matrix/font.h"
#include "matrix/matrix.h"
#include "support/show_trace.h"

namespace runline::testing {

// What the previous effect promises on entry to `step`.
struct Handover {
  Handover(std::uint16_t step, int label, std::uint32_t pauseMs, std::string_view text)
      : step(step), label(label), pauseMs(pauseMs), text(text) {}
  Handover& Staging(std::string_view phrase) {
    staged = phrase;
    return *this;
  }
  Handover& Leaving(std::function<void(Show&)> bytes) {
    leftOnSign = std::move(bytes);
    return *this;
  }

  std::uint16_t step;
  int label;                              // the one highlighted label
  std::uint32_t pauseMs;                  // the interval in force
  std::string_view text;                  // CurrentText
  std::string_view staged;                // laid out on the staging plane, if any
  std::function<void(Show&)> leftOnSign;  // anything else the sign still holds
};

inline void HandOver(VirtualClock& clock, const Handover& h) {
  Show& s = clock.show();
  s.Running = 1;
  s.Step = h.step;
  s.Tick = 0;
  s.Counter = 0;
  s.BlastFrame = 0;
  if (h.label > 1) HighlightEffect(s, h.label - 1);
  if (!h.staged.empty()) {
    s.CurrentText = h.staged;
    StageText(s);
  }
  s.CurrentText = h.text;
  if (h.leftOnSign) h.leftOnSign(s);
  DrawMatrix(s);
  SetTimerInterval(s, h.pauseMs);
  EnableTimer(s);
}

// Plays on until Step has passed the last state; `t` counts from the hand-over.
inline ShowRun PlayOn(VirtualClock& clock) {
  ShowRun run;
  const Show& s = clock.show();
  for (std::uint32_t n = 1; n <= 10000 && s.Step >= 1 && s.Step <= kLastState; ++n) {
    const std::uint16_t step = s.Step;
    clock.RunTick();
    run.ticks.push_back(TakeShot(clock, n, step));
  }
  run.ended = s.Step > kLastState;
  run.exceptions = clock.exceptions();
  return run;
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
