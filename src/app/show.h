// The show's whole state, with the names the sign's effects use, and the timer
// rule. One object per show: tests and the exporter may run many side by side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/host.h"
#include "matrix/sign.h"

namespace runline {

struct Show;

// The body of one sequencer state: runs to its end within one tick.
using StateBody = void (*)(Show&);
inline constexpr int kLastState = 72;

// One body per state, indexed by Step; a state without a body does nothing.
struct StateTable {
  std::array<StateBody, kLastState + 1> bodies{};
  void Set(int step, StateBody body) { bodies.at(static_cast<std::size_t>(step)) = body; }
};

// Everything the show changes as it plays (the sign and its sequencer); a copy of it taken at a moment
// carries the show on from there (see app/moments.h).
struct ShowState : Sign {
  // Sequencer counters.
  std::uint16_t Running = 0;
  std::uint16_t Step = 0;
  std::uint16_t Tick = 0;
  std::uint16_t Counter = 0;

  // Timer1 as the show sees it. A disabled timer starts at the toolkit's
  // default interval of one second.
  std::uint32_t Interval = 1000;
  bool TimerEnabled = false;
};

struct Show : ShowState {
  explicit Show(Host& h) : host(h) {}

  Host& host;
  // The bodies this show plays; null means the built-in show. Tests replace it.
  const StateTable* states = nullptr;
};

// The timer rule, the one place both hosts obey: a new interval restarts the
// period of a running timer; the value it already has changes nothing.
inline void SetTimerInterval(Show& s, std::uint32_t ms) {
  if (ms == s.Interval) return;
  s.Interval = ms;
  if (s.TimerEnabled) s.host.RestartTimer(ms);
}

// Enabling a stopped timer starts its period; enabling a running one does nothing.
inline void EnableTimer(Show& s) {
  if (s.TimerEnabled) return;
  s.TimerEnabled = true;
  s.host.RestartTimer(s.Interval);
}

}  // namespace runline
