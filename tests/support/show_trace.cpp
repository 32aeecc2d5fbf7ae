#include "support/show_trace.h"

#include <sstream>

namespace runline::testing {

std::vector<const TickShot*> ShowRun::OfState(std::uint16_t step) const {
  std::vector<const TickShot*> out;
  for (const TickShot& t : ticks) {
    if (t.step == step) out.push_back(&t);
  }
  return out;
}

const TickShot& ShowRun::First(std::uint16_t step) const {
  for (const TickShot& t : ticks) {
    if (t.step == step) return t;
  }
  ADD_FAILURE() << "state " << step << " never ran";
  static const TickShot kNone{};
  return kNone;
}

const TickShot& ShowRun::Last(std::uint16_t step) const {
  for (auto it = ticks.rbegin(); it != ticks.rend(); ++it) {
    if (it->step == step) return *it;
  }
  ADD_FAILURE() << "state " << step << " never ran";
  static const TickShot kNone{};
  return kNone;
}

TickShot TakeShot(const VirtualClock& clock, std::uint32_t n, std::uint16_t step) {
  const Show& s = clock.show();
  TickShot shot;
  shot.n = n;
  shot.t = clock.Now();
  shot.step = step;
  shot.interval = s.Interval;
  shot.labels = clock.HighlightedLabels();
  shot.frame = s.Drawn;
  shot.columns = s.Columns.bytes();
  shot.Step = s.Step;
  shot.Tick = s.Tick;
  shot.Counter = s.Counter;
  shot.GlyphColumn = s.GlyphColumn;
  shot.GlyphChar = s.GlyphChar;
  shot.BlastLeft = s.BlastLeft;
  shot.BlastRight = s.BlastRight;
  shot.BlastFrame = s.BlastFrame;
  return shot;
}

ShowRun PlayRecorded(const std::vector<std::int64_t>& presses, std::int64_t limitMs) {
  ShowRun run;
  VirtualClock clock;
  PlayOptions options;
  options.presses = presses;
  options.limitMs = limitMs;
  run.ended = PlayShow(
      options, [&](const TickRecord& r) { run.ticks.push_back(TakeShot(clock, r.n, r.step)); }, &clock);
  run.exceptions = clock.exceptions();
  return run;
}

std::int64_t LitAt(const ShowRun& run, int k) {
  for (const TickShot& t : run.ticks) {
    if (t.labels & Label(k)) return t.t;
  }
  ADD_FAILURE() << "label " << k << " never lit";
  return -1;
}

void ExpectInWholeShow(std::initializer_list<EffectInShow> effects) {
  const ShowRun run = PlayRecorded({0});
  EXPECT_TRUE(run.exceptions.empty());
  for (const EffectInShow& e : effects) {
    std::size_t ticks = 0;
    for (const TickShot& t : run.ticks) ticks += t.step >= e.firstState && t.step <= e.lastState;
    EXPECT_EQ(ticks, e.ticks) << "effect " << e.effect;
    EXPECT_EQ(LitAt(run, e.effect + 1) - LitAt(run, e.effect), e.ms) << "effect " << e.effect;
  }
}

std::string Picture(const std::uint8_t* columns, std::size_t count) {
  std::string out;
  for (int r = 0; r < 8; ++r) {
    for (std::size_t i = 0; i < count; ++i) out += (columns[i] >> r) & 1 ? '#' : '.';
    out += '\n';
  }
  return out;
}

std::string Picture(const Frame& frame) { return Picture(frame.data(), frame.size()); }

::testing::AssertionResult SameFrame(const Frame& expected, const Frame& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  msg << "frames differ at columns";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) msg << ' ' << i;
  }
  msg << "\nexpected:\n" << Picture(expected) << "actual:\n" << Picture(actual);
  return ::testing::AssertionFailure() << msg.str();
}

Frame FrameWith(std::initializer_list<std::pair<int, std::uint8_t>> lit) {
  Frame f{};
  for (const auto& [column, byte] : lit) f.at(static_cast<std::size_t>(column)) = byte;
  return f;
}

}  // namespace runline::testing
