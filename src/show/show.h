// The show's whole state, with the names the sign's effects use, and the timer
// rule. One object per show: tests and the exporter may run many side by side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "matrix/sign.h"
#include "show/host.h"
#include "show/show_phrases.h"

namespace runline {

struct Show;

// The body of one sequencer state: runs to its end within one tick.
using StateBody = void (*)(Show&);
inline constexpr int kLastState = 72;

// One body per state, indexed by Step. The built-in show has a body for every
// state; in a test's smaller table a state without one does nothing.
struct StateTable {
  std::array<StateBody, kLastState + 1> bodies{};

  // Gives state `step` its body. Two effects claiming one state is a fault in
  // the show, so a second body is refused instead of silently replacing the first.
  void Set(int step, StateBody body) {
    if (step < 1 || step > kLastState) throw std::out_of_range("there is no state " + std::to_string(step));
    StateBody& slot = bodies[static_cast<std::size_t>(step)];
    if (!body) throw std::logic_error("state " + std::to_string(step) + " is given no body");
    if (slot) throw std::logic_error("state " + std::to_string(step) + " is given a second body");
    slot = body;
  }

  // Refuses a table in which one of the states 1..kLastState has no body: a
  // show with a gap would stop there without a word.
  void RequireEveryState() const {
    for (int step = 1; step <= kLastState; ++step) {
      if (!bodies[static_cast<std::size_t>(step)])
        throw std::logic_error("state " + std::to_string(step) + " has no body");
    }
  }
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
  // The words it shows; null means the built-in phrases. CurrentText points
  // into them, so they outlive every state of the show taken from them.
  const ShowPhrases* phrases = nullptr;
};

// The phrase of this show for one place of the show.
inline std::string_view PhraseOf(const Show& s, PhraseSlot slot) {
  return (s.phrases ? *s.phrases : BuiltInPhrases())[slot];
}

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
