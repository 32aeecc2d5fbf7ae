// Test support: the show played on the virtual clock, tick by tick, and
// frames printed as rows of '#' and '.' so a mismatch can be seen at a glance.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/virtual_clock.h"

namespace runline::testing {

// One tick that ran a body, with a copy of everything a test may look at.
struct TickShot {
  std::uint32_t n = 0;
  std::int64_t t = 0;
  std::uint16_t step = 0;  // the state that ran
  std::uint32_t interval = 0;
  std::uint32_t labels = 0;
  Frame frame{};
  // The show after the tick.
  std::array<std::uint8_t, ColumnMemory::kSize> columns{};
  std::uint16_t Step = 0, Tick = 0, Counter = 0;
  std::uint16_t GlyphColumn = 0;
  std::uint8_t GlyphChar = 0;
  std::uint8_t BlastLeft = 0, BlastRight = 0, BlastFrame = 0;
};

struct ShowRun {
  std::vector<TickShot> ticks;
  bool ended = false;
  std::vector<std::string> exceptions;

  // The ticks in which state `step` ran.
  std::vector<const TickShot*> OfState(std::uint16_t step) const;
  // The first and last tick of a state (fails the test if it never ran).
  const TickShot& First(std::uint16_t step) const;
  const TickShot& Last(std::uint16_t step) const;
};

// The show as it stands after the tick of state `step` that just ran.
TickShot TakeShot(const VirtualClock& clock, std::uint32_t n, std::uint16_t step);

// Plays the show with these presses (ms, ascending, the first 0).
ShowRun PlayRecorded(const std::vector<std::int64_t>& presses = {0}, std::int64_t limitMs = 10 * 60 * 1000);

// The bit of label k in a tick's highlighted labels.
constexpr std::uint32_t Label(int k) { return 1u << k; }

// The first moment label k is lit in a played show (fails the test if never).
std::int64_t LitAt(const ShowRun& run, int k);

struct EffectInShow {
  int effect;
  std::uint16_t firstState, lastState;
  std::size_t ticks;
  std::int64_t ms;  // from its label lighting to the next label lighting
};

// Plays the whole show from the start button and checks these effects'
// tick counts and durations in it.
void ExpectInWholeShow(std::initializer_list<EffectInShow> effects);

// Rows of '#' and '.', one line per LED row, for the given columns.
std::string Picture(const std::uint8_t* columns, std::size_t count);
std::string Picture(const Frame& frame);

// Compares two frames; on a mismatch prints both as pictures.
::testing::AssertionResult SameFrame(const Frame& expected, const Frame& actual);

// A frame from a list of (column, byte) pairs on a dark sign.
Frame FrameWith(std::initializer_list<std::pair<int, std::uint8_t>> lit);

}  // namespace runline::testing
