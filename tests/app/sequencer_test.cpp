// The sequencer frame: dispatch, the shared operations, the start button and
// the handler boundary.
#include "app/sequencer.h"

#include <gtest/gtest.h>

#include "app/virtual_clock.h"
#include "matrix/font.h"
#include "matrix/matrix.h"
#include "show/steps.h"

namespace runline {
namespace {

// Counts body runs; each case of the dispatch test resets it before calling Timer1Timer.
int g_calls = 0;
void CountingBody(Show& s) {
  ++g_calls;
  ++s.Tick;
}

// Maps every state from 1 to kLastState to CountingBody, so any state the dispatcher picks is
// counted.
StateTable CountingTable() {
  StateTable t;
  for (int step = 1; step <= kLastState; ++step) t.Set(step, CountingBody);
  return t;
}

TEST(Timer1Timer, RunsABodyOnlyWhileRunningIsOneAndStepIs1To72) {
  const StateTable table = CountingTable();
  struct Case {
    std::uint16_t running, step;
    bool runs;
  };
  // A body runs only when Running is exactly 1 and Step lies in 1 to 72. Running 2, and Step 0, 73
  // or 65535, all run nothing.
  for (const Case c : {Case{0, 1, false}, Case{2, 1, false}, Case{1, 0, false}, Case{1, 73, false},
                       Case{1, 65535, false}, Case{1, 1, true}, Case{1, 72, true}}) {
    VirtualClock clock;
    Show& s = clock.show();
    s.states = &table;
    s.Running = c.running;
    s.Step = c.step;
    g_calls = 0;
    Timer1Timer(s);
    EXPECT_EQ(g_calls, c.runs ? 1 : 0) << "Running " << c.running << " Step " << c.step;
  }
}

TEST(HighlightEffect, MovesTheHighlightToTheNextLabelOnly) {
  VirtualClock clock;
  HighlightEffect(clock.show(), 2);
  auto looks = InitialLabelLooks();
  // Label 2 goes back to clBtnFace on clWindowText and label 3 takes clHighlight on clWindow;
  // every other label keeps its initial look.
  looks[2] = {SysColor::clBtnFace, SysColor::clWindowText};
  looks[3] = {SysColor::clHighlight, SysColor::clWindow};
  EXPECT_EQ(clock.labels(), looks);
  EXPECT_EQ(clock.HighlightedLabels(), 1u << 3);
}

TEST(AdvanceStep, GoesOnWithTickAndCounterReset) {
  VirtualClock clock;
  Show& s = clock.show();
  s.Step = 65;
  s.Tick = 9;
  s.Counter = 4;
  // Step goes up by one, Tick takes the argument and Counter returns to 0.
  AdvanceStep(s, 39);
  EXPECT_EQ(s.Step, 66);
  EXPECT_EQ(s.Tick, 39);
  EXPECT_EQ(s.Counter, 0);
}

TEST(Button2Click, StartsTheShowWithTheFirstGlyphInTheMargin) {
  VirtualClock clock;
  Show& s = clock.show();
  // Fills all 300 columns so the checks below show which ones the press clears and which it keeps.
  for (std::size_t i = 0; i < 300; ++i) s.Columns[i] = 0x2A;
  clock.Press();
  EXPECT_EQ(s.Running, 1);
  EXPECT_EQ(s.Step, 1);
  EXPECT_EQ(s.Tick, 0);
  EXPECT_EQ(s.Counter, 1);
  EXPECT_EQ(s.Interval, 20u);
  EXPECT_TRUE(s.TimerEnabled);
  // The first tick is due one 20 ms interval after the press at 0.
  EXPECT_EQ(clock.NextTickAt(), 20);
  EXPECT_EQ(s.CurrentText.size(), 30u);
  EXPECT_EQ(s.GlyphChar, 129) << "Б, lowered by PutGlyph";
  EXPECT_EQ(s.GlyphColumn, 102);
  for (std::size_t i = 0; i < 96; ++i) ASSERT_EQ(s.Columns[i], 0);
  for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(s.Columns[96 + j], GlyphFor(129)[j]);
  for (std::size_t i = 101; i < 110; ++i) EXPECT_EQ(s.Columns[i], 0) << "margin column " << i;
  for (std::size_t i = 200; i < 300; ++i) ASSERT_EQ(s.Columns[i], 0x2A) << "the staging plane is kept";
  EXPECT_EQ(s.Drawn, Frame{});
  EXPECT_EQ(clock.HighlightedLabels(), 1u << 1);
  EXPECT_EQ(clock.labels()[2].background, SysColor::clInactiveBorder) << "no other label changes";
}

TEST(Button2Click, LeavesTheHighlightedLabelOfARunningShow) {
  VirtualClock clock;
  clock.Press();
  HighlightEffect(clock.show(), 1);
  HighlightEffect(clock.show(), 2);
  // A second press lights label 1 again but does not take label 3 off.
  clock.Press();
  EXPECT_EQ(clock.HighlightedLabels(), (1u << 1) | (1u << 3));
}

void FailingBody(Show& s) {
  ++s.Tick;
  // Raises before the second increment, so each tick leaves Tick one higher.
  TextChar(s.CurrentText, 99);
  ++s.Tick;  // never reached
}

TEST(HandlerBoundary, AnExceptionIsShownAndTheTicksGoOn) {
  StateTable table;
  table.Set(1, FailingBody);
  VirtualClock clock;
  Show& s = clock.show();
  s.states = &table;
  clock.Press();
  // The ticks at 20 and 40 ms each raise, and both exceptions are recorded. The 20 ms period
  // carries on, so the next tick is due at 60.
  clock.RunTick();
  clock.RunTick();
  ASSERT_EQ(clock.exceptions().size(), 2u);
  EXPECT_EQ(clock.exceptions()[0], "Range check error");
  EXPECT_EQ(s.Tick, 2) << "each tick ended where it raised";
  EXPECT_EQ(clock.Now(), 40);
  EXPECT_EQ(clock.NextTickAt(), 60);
}

}  // namespace
}  // namespace runline
