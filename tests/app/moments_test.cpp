// The effects' moments and the hand-over of a show's state at a moment: a
// show taken over at effect N's moment plays on exactly as the show started
// at 0 does from there.
#include "app/moments.h"

#include <gtest/gtest.h>

#include "app/sequencer.h"
#include "app/virtual_clock.h"
#include "support/show_trace.h"

namespace runline {
namespace {

using testing::LitAt;
using testing::PlayRecorded;
using testing::SameFrame;
using testing::ShowRun;

const ShowRun& WholeShow() {
  static const ShowRun run = PlayRecorded({0});
  return run;
}

TEST(EffectSpans, FollowTheLabelsOfTheShowStartedAt0) {
  const ShowRun& run = WholeShow();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(SpanOfEffect(1).startMs, 0) << "label 1 lights at the press";
  for (int k = 2; k <= kLabelCount; ++k) {
    EXPECT_EQ(SpanOfEffect(k).startMs, LitAt(run, k)) << "effect " << k;
    EXPECT_EQ(SpanOfEffect(k - 1).endMs, SpanOfEffect(k).startMs) << "effect " << k - 1;
  }
  EXPECT_EQ(SpanOfEffect(kLabelCount).endMs, run.ticks.back().t) << "the last span ends on the last tick";
  EXPECT_EQ(SpanOfEffect(7).LengthMs(), 5400);
  EXPECT_EQ(SpanOfEffect(19).LengthMs(), 2000);
  EXPECT_THROW(SpanOfEffect(0), std::out_of_range);
  EXPECT_THROW(SpanOfEffect(20), std::out_of_range);
}

TEST(EffectSpans, TipsGiveTheNumberAndTheLengthInTenthsOfASecond) {
  EXPECT_EQ(EffectTip(7), "Эффект 7 · 5,4 с");
  EXPECT_EQ(EffectTip(1), "Эффект 1 · 3,5 с") << "3480 ms";
  EXPECT_EQ(EffectTip(19), "Эффект 19 · 2,0 с");
}

TEST(EffectSpans, EachValueOfStepBelongsToTheEffectUnderWay) {
  struct Case {
    std::uint16_t step;
    int effect;
  };
  // State 2 lights label 2 on its only tick, so Step 2 still belongs to
  // effect 1 and Step 3 to effect 2; Step 72 waits after label 19 lit.
  for (const Case c : {Case{0, 0},
                       {1, 1},
                       {2, 1},
                       {3, 2},
                       {5, 3},
                       {6, 4},
                       {11, 4},
                       {24, 7},
                       {41, 7},
                       {47, 9},
                       {58, 14},
                       {71, 18},
                       {72, 19},
                       {73, 19},
                       {500, 19}}) {
    EXPECT_EQ(EffectOfStep(c.step), c.effect) << "Step " << c.step;
  }
}

// Everything a later tick can depend on, compared field by field.
void ExpectSameShow(const VirtualClock& expected, const VirtualClock& actual, const std::string& where) {
  const Show& e = expected.show();
  const Show& a = actual.show();
  EXPECT_EQ(a.Running, e.Running) << where;
  EXPECT_EQ(a.Step, e.Step) << where;
  EXPECT_EQ(a.Tick, e.Tick) << where;
  EXPECT_EQ(a.Counter, e.Counter) << where;
  EXPECT_EQ(a.Columns.bytes(), e.Columns.bytes()) << where;
  EXPECT_EQ(a.CurrentText, e.CurrentText) << where;
  EXPECT_EQ(a.GlyphChar, e.GlyphChar) << where;
  EXPECT_EQ(a.GlyphColumn, e.GlyphColumn) << where;
  EXPECT_EQ(a.BlastLeft, e.BlastLeft) << where;
  EXPECT_EQ(a.BlastRight, e.BlastRight) << where;
  EXPECT_EQ(a.BlastOuter, e.BlastOuter) << where;
  EXPECT_EQ(a.BlastInner, e.BlastInner) << where;
  EXPECT_EQ(a.BlastFrame, e.BlastFrame) << where;
  EXPECT_EQ(a.Interval, e.Interval) << where;
  EXPECT_EQ(a.TimerEnabled, e.TimerEnabled) << where;
  EXPECT_TRUE(SameFrame(e.Drawn, a.Drawn)) << where;
  EXPECT_EQ(actual.labels(), expected.labels()) << where;
  EXPECT_EQ(actual.HighlightedLabels(), expected.HighlightedLabels()) << where;
}

// A show that has left every kind of trace: label 19 and label 1 both lit,
// bytes on the staging plane and in the margin, a 40 ms period under way at
// an odd moment.
void PlayADirtyShow(VirtualClock& clock) {
  clock.Press();
  while (clock.show().Step <= kLastState) clock.RunTick();
  const std::int64_t pressAt = clock.Now() + 1234;
  clock.SkipIdleTicksThrough(pressAt);
  clock.AdvanceTo(pressAt);
  clock.Press();
  for (int i = 0; i < 50; ++i) clock.RunTick();
  clock.AdvanceTo(clock.Now() + 7);
}

// A dirty show takes over the snapshot at `moment` and plays on in step
// with the show started at 0, played tick by tick from there.
void ExpectPlaysOnAsTheWholeShow(std::int64_t moment, const ShowSnapshot& snapshot) {
  VirtualClock reference;
  reference.Press();
  while (*reference.NextTickAt() <= moment) reference.RunTick();
  reference.AdvanceTo(moment);

  VirtualClock clock;
  PlayADirtyShow(clock);
  const std::int64_t clickAt = clock.Now();
  TakeOver(clock.show(), snapshot);
  ExpectSameShow(reference, clock, "at the hand-over");
  ASSERT_EQ(*clock.NextTickAt() - clickAt, *reference.NextTickAt() - moment) << "the timer's phase";

  for (int i = 1; i <= 200 && !::testing::Test::HasFailure(); ++i) {
    reference.RunTick();
    clock.RunTick();
    const std::string where = "tick " + std::to_string(i) + " after the hand-over";
    ASSERT_EQ(clock.Now() - clickAt, reference.Now() - moment) << where;
    ExpectSameShow(reference, clock, where);
  }
  EXPECT_TRUE(clock.exceptions().empty());
}

TEST(HandOver, EveryEffectPlaysOnAsTheShowStartedAt0) {
  for (int n = 1; n <= kLabelCount; ++n) {
    SCOPED_TRACE("effect " + std::to_string(n));
    ExpectPlaysOnAsTheWholeShow(SpanOfEffect(n).startMs, SnapshotOfEffect(n));
  }
}

TEST(HandOver, AMomentBetweenTicksKeepsTheTimersPhase) {
  // Mid-period at 20 ms, 1300 ms into the 2-s pause of effect 2, between
  // two ticks of effect 9's 5 ms stretch, and at a tick.
  for (const std::int64_t moment :
       {std::int64_t{1010}, std::int64_t{4200}, SpanOfEffect(9).startMs + 102, std::int64_t{33060}}) {
    SCOPED_TRACE("at " + std::to_string(moment) + " ms");
    const ShowSnapshot snap = SnapshotAt(moment);
    EXPECT_EQ(snap.atMs, moment);
    ExpectPlaysOnAsTheWholeShow(moment, snap);
  }
  EXPECT_EQ(SnapshotAt(4200).nextTickInMs, 1300u);
}

TEST(HandOver, ASnapshotAfterTheEndHoldsTheFinalPhrase) {
  const ShowSnapshot snap = SnapshotAt(10'000'000);
  EXPECT_EQ(snap.state.Step, kLastState + 1);
  EXPECT_EQ(snap.labels[kLabelCount].background, SysColor::clHighlight);
  EXPECT_TRUE(SameFrame(WholeShow().ticks.back().frame, snap.state.Drawn));
  EXPECT_GT(snap.nextTickInMs, 0u);
  EXPECT_LE(snap.nextTickInMs, snap.state.Interval);
}

}  // namespace
}  // namespace runline
