// Presses of the start button at any moment, many times over: whatever came
// before, the show after the last press is the show of a single press, the
// labels follow the highlight rules, and no column outside Columns is used.
//
// The schedules come from seeds 1..N (N = RUNLINE_PRESS_SCHEDULES, default
// 200); RUNLINE_PRESS_SEED=s replays seed s alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/virtual_clock.h"
#include "support/show_trace.h"

namespace runline::testing {
namespace {

constexpr std::uint32_t kPressInterval = 20;  // the interval the start button sets
constexpr std::uint32_t kIdleInterval = 40;   // the ticks after the end

// The label lit while Step names the state to run next: the highlight moves
// on in the tick that leaves an effect, except that state 2 moves it off
// label 1 as it starts effect 2. Entry k-1: the first such Step of label k.
constexpr std::uint16_t kLabelFrom[kLabelCount] = {1,  3,  4,  6,  12, 18, 24, 42, 47, 48,
                                                   50, 51, 55, 58, 59, 62, 64, 65, 72};

int LiveLabel(std::uint16_t step) {
  int label = 1;
  while (label < kLabelCount && step >= kLabelFrom[label]) ++label;
  return label;
}

std::string Join(const std::vector<std::int64_t>& v) {
  std::string out;
  for (std::int64_t x : v) {
    if (!out.empty()) out += ',';
    out += std::to_string(x);
  }
  return out;
}

std::string Labels(std::uint32_t bits) {
  std::string out;
  for (int k = 1; k <= kLabelCount; ++k) {
    if (!(bits & (1u << k))) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(k);
  }
  return '{' + out + '}';
}

struct Reference {
  ShowRun run = PlayRecorded({0});
  std::int64_t end() const { return run.ticks.back().t; }
};

const Reference& Single() {
  static const Reference ref;
  return ref;
}

// Where a press may fall, relative to the show it interrupts.
enum class Moment { Anywhere, AtATick, InAPause, InABurstAtTheEdge, AtTwentyMs, AfterTheEnd };

// Picks the presses of one schedule. The moments aim at the ticks of the show
// that is playing, assuming it keeps the single show's pace; what the player
// then does with them is what the check looks at.
std::vector<std::int64_t> Schedule(std::uint64_t seed) {
  const auto& ticks = Single().run.ticks;
  const std::int64_t end = Single().end();
  std::mt19937_64 rng(seed);
  auto uniform = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  auto tickWhere = [&](auto pred) {
    std::vector<std::size_t> fit;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      if (pred(ticks[i])) fit.push_back(i);
    }
    return fit[static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(fit.size()) - 1))];
  };

  std::vector<std::int64_t> presses{0};
  std::int64_t base = 0;  // tick i of the playing show falls at base + ticks[i].t
  const int count = static_cast<int>(uniform(1, 10));
  while (static_cast<int>(presses.size()) < count) {
    const std::int64_t last = presses.back();
    std::int64_t t = last;
    switch (static_cast<Moment>(uniform(0, 5))) {
      case Moment::Anywhere:  // within two shows of the first press
        t = uniform(last, std::max(last, 2 * end + 4000));
        break;
      case Moment::AtATick:
        t = base + ticks[tickWhere([](const TickShot&) { return true; })].t;
        break;
      case Moment::InAPause: {
        const TickShot& k = ticks[tickWhere([](const TickShot& s) { return s.interval >= 1000; })];
        t = base + k.t + uniform(1, k.interval - 1);
        break;
      }
      case Moment::InABurstAtTheEdge: {  // effect 13 at sites 85 and 80, whose sparks reach the margin
        const TickShot& k = ticks[tickWhere([](const TickShot& s) {
          const int site = s.step == 57 ? s.Counter - 1 : s.Counter;
          return s.step >= 55 && s.step <= 57 && (site == 2 || site == 8);
        })];
        t = base + k.t + uniform(0, k.interval - 1);
        break;
      }
      case Moment::AtTwentyMs: {  // the press does not restart the timer
        const TickShot& k = ticks[tickWhere([](const TickShot& s) { return s.interval == kPressInterval; })];
        t = base + k.t + uniform(1, kPressInterval - 1);
        break;
      }
      case Moment::AfterTheEnd:  // on an idle tick or between two
        t = base + end + (uniform(0, 1) ? kIdleInterval * uniform(1, 200) : uniform(1, end));
        break;
    }
    t = std::max(t, last);
    // The interval in force at t decides whether the press restarts the timer.
    std::uint32_t interval = kPressInterval;
    std::int64_t nextTick = base + kPressInterval;
    for (const TickShot& k : ticks) {
      if (base + k.t > t) break;
      interval = k.interval;
      nextTick = base + k.t + interval;
    }
    base = interval == kPressInterval ? nextTick - kPressInterval : t;
    presses.push_back(t);
  }
  return presses;
}

// Plays the schedule tick by tick and returns what went wrong, or "". Every
// press starts the single show anew: the ticks up to the next press are its
// first ticks, and those after the last press are all of it.
std::string Check(const std::vector<std::int64_t>& presses) {
  const auto& ref = Single().run.ticks;
  VirtualClock clock;
  const Show& s = clock.show();
  std::optional<std::int64_t> due;  // the next tick by the timer rule
  std::uint32_t lit = 0;            // the labels the rules say are highlighted
  int live = 0;
  std::size_t next = 0;
  std::int64_t start = 0;  // where the playing show's ticks are counted from
  std::size_t played = 0;  // its ticks so far
  std::ostringstream why;

  for (;;) {
    const std::optional<std::int64_t> at = clock.NextTickAt();
    if (at != due) {
      why << "at " << clock.Now() << " ms the next tick is due at " << at.value_or(-1) << ", not "
          << due.value_or(-1);
      return why.str();
    }
    if (next < presses.size() && (!at || *at > presses[next])) {
      const std::int64_t p = presses[next++];
      clock.AdvanceTo(p);
      // A new interval restarts the period; 20 ms where it already is keeps
      // it, so the show runs up to 20 ms early.
      if (!due || s.Interval != kPressInterval) due = p + kPressInterval;
      clock.Press();
      start = *due - kPressInterval;
      played = 0;
      live = 1;
      lit |= 1u << 1;
      if (s.Drawn != Frame{}) why << "the press at " << p << " ms left the sign lit";
      if (clock.HighlightedLabels() != lit) {
        why << "after the press at " << p << " ms labels " << Labels(clock.HighlightedLabels()) << ", not "
            << Labels(lit);
      }
      if (!why.str().empty()) return why.str();
      continue;
    }
    if (!at) return "no tick and no press left";
    const bool plays = !clock.Idle();
    const std::uint16_t step = s.Step;
    clock.RunTick();
    due = clock.Now() + s.Interval;
    if (!clock.exceptions().empty()) {
      why << "the tick at " << clock.Now() << " ms (state " << step
          << ") raised: " << clock.exceptions().front();
      return why.str();
    }
    if (!plays) continue;
    if (const int now = LiveLabel(s.Step); now != live) {
      if (live != kLabelCount) lit &= ~(1u << live);  // label 19 is never taken off
      lit |= 1u << now;
      live = now;
    }
    if (clock.HighlightedLabels() != lit) {
      why << "after the tick at " << clock.Now() << " ms (state " << step << ") labels "
          << Labels(clock.HighlightedLabels()) << ", not " << Labels(lit);
      return why.str();
    }
    const std::int64_t t = clock.Now() - start;
    if (played == ref.size()) {
      why << "the show after the press at " << presses[next - 1] << " ms runs on past " << ref.size()
          << " ticks";
      return why.str();
    }
    const TickShot& e = ref[played++];
    if (step != e.step || s.Interval != e.interval || t != e.t) {
      why << "tick " << played << " after the press at " << presses[next - 1] << " ms: state " << step
          << " at " << t << " ms with " << s.Interval << " ms after it, not state " << e.step << " at " << e.t
          << " ms with " << e.interval << " ms";
      return why.str();
    }
    if (const auto same = SameFrame(e.frame, s.Drawn); !same) {
      why << "tick " << played << " after the press at " << presses[next - 1] << " ms (state " << step
          << "): " << same.message();
      return why.str();
    }
    if (next == presses.size() && s.Step > kLastState) break;
  }
  if (played != ref.size()) {
    why << "the last show ended after " << played << " ticks, not " << ref.size();
    return why.str();
  }
  if (clock.HighlightedLabels() != 1u << kLabelCount) {
    return "the last show ended with labels " + Labels(clock.HighlightedLabels());
  }
  return "";
}

std::uint64_t EnvNumber(const char* name, std::uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

TEST(PressSchedules, TheShowAfterTheLastPressIsTheSingleShow) {
  ASSERT_EQ(Single().run.ticks.size(), 3018u);
  ASSERT_EQ(Single().end(), 107905);
  std::vector<std::uint64_t> seeds;
  if (const std::uint64_t one = EnvNumber("RUNLINE_PRESS_SEED", 0)) {
    seeds.push_back(one);
  } else {
    for (std::uint64_t seed = 1; seed <= EnvNumber("RUNLINE_PRESS_SCHEDULES", 200); ++seed)
      seeds.push_back(seed);
  }
  int failures = 0;
  std::size_t schedules = 0, presses = 0;
  for (const std::uint64_t seed : seeds) {
    const std::vector<std::int64_t> schedule = Schedule(seed);
    ++schedules;
    presses += schedule.size();
    const std::string why = Check(schedule);
    if (why.empty()) continue;
    ADD_FAILURE() << "seed " << seed << " (replay: RUNLINE_PRESS_SEED=" << seed << "), presses at "
                  << Join(schedule) << " ms:\n"
                  << why;
    if (++failures == 3) break;
  }
  std::cout << schedules << " schedules, " << presses << " presses\n";
}

}  // namespace
}  // namespace runline::testing
