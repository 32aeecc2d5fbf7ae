// What the later effects start from, and the timing of effects 14 to 19 from
// the printing's hand-over to the end of the show: ticks, intervals, pauses
// and the label highlighted after each state.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "effects/handover.h"
#include "matrix/cp1251.h"

namespace runline::testing {
namespace {

constexpr Phrase kRunningIn = ToCp1251("Набегающая фраза  ");
constexpr Phrase kDigits = ToCp1251("9876543210");
constexpr Phrase kPrinted = ToCp1251("Печать по букве ");
constexpr Phrase kUnfolding = ToCp1251(" Разворачивание ");
constexpr Phrase kTraced = ToCp1251("     фразы      ");
constexpr Phrase kHanging = ToCp1251(" Повисшая фраза ");

// The effects played from their moment start from what the effect before
// leaves: its label lit, the pause before the first tick, the text, the
// phrase staged; the sign dark, or, for the animation, the traced word with
// the unfolding's right arrow head still in the margin.
TEST(HandOver, EachLaterEffectStartsFromWhatTheOneBeforeLeaves) {
  struct Entry {
    int effect;
    std::uint16_t step;
    std::uint32_t pauseMs;
    std::string_view text;
    std::string_view staged;  // empty: nothing is
    bool dark;
  };
  const Entry entries[] = {
      {9, 47, 40, kRunningIn.view(), {}, true},
      {12, 51, 1000, kDigits.view(), {}, true},
      {14, 58, 1000, kPrinted.view(), {}, true},
      {16, 62, 2000, kUnfolding.view(), kUnfolding.view(), true},
      {18, 65, 2000, kTraced.view(), kTraced.view(), false},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(::testing::Message() << "effect " << e.effect);
    const Played p = Playing(e.effect, 0);  // taken over, not played
    const Show& s = p.end();
    EXPECT_EQ(s.Step, e.step);
    EXPECT_EQ(s.Tick, 0);
    EXPECT_EQ(s.BlastFrame, 0);
    EXPECT_EQ(p.clock->HighlightedLabels(), Label(e.effect));
    EXPECT_EQ(s.Interval, e.pauseMs);
    EXPECT_EQ(p.clock->NextTickAt(), std::int64_t{e.pauseMs});
    EXPECT_EQ(s.CurrentText, e.text);
    Frame staged{};
    for (std::size_t i = 0; i < staged.size(); ++i) staged[i] = s.Columns[kStagingBase + i];
    EXPECT_TRUE(SameFrame(e.staged.empty() ? Frame{} : Laid(e.staged), staged));
    if (e.dark) {
      EXPECT_TRUE(SameFrame(Frame{}, s.Drawn));
    }
  }
  // The running cubes leave "Н" waiting in the margin; the tracing leaves the
  // arrow head there.
  const std::array<std::uint8_t, 5> en = {0x7F, 0x08, 0x08, 0x08, 0x7F};
  const std::array<std::uint8_t, 4> head = {127, 62, 28, 8};
  const Played runningIn = Playing(9, 0);
  const Played animation = Playing(18, 0);
  for (std::size_t j = 0; j < en.size(); ++j)
    EXPECT_EQ(runningIn.end().Columns[96 + j], en[j]) << "column " << 96 + j;
  for (std::size_t j = 0; j < head.size(); ++j)
    EXPECT_EQ(animation.end().Columns[96 + j], head[j]) << "column " << 96 + j;
}

TEST(LateShowTiming, EachStateRunsItsTicksAtItsIntervalAndPausesBeforeTheNext) {
  const ShowRun run = Playing(14).run;
  ASSERT_TRUE(run.ended);
  EXPECT_TRUE(run.exceptions.empty());

  struct Timing {
    std::uint16_t state;
    std::size_t ticks;
    std::uint32_t everyMs;    // between its ticks
    std::uint32_t afterMs;    // in force after its last tick
    std::int64_t lastTickAt;  // ms after the hand-over
    int label;                // highlighted after its last tick
  };
  const Timing table[] = {
      {58, 16, 300, 1000, 5500, 15},  {59, 97, 5, 2000, 6980, 15},   {60, 97, 5, 2000, 9460, 15},
      {61, 97, 5, 2000, 11940, 16},   {62, 48, 15, 2000, 14645, 16}, {63, 48, 15, 2000, 17350, 17},
      {64, 189, 15, 2000, 22170, 18}, {65, 9, 60, 60, 24650, 18},    {66, 39, 60, 60, 26990, 18},
      {67, 5, 60, 60, 27290, 18},     {68, 42, 60, 60, 29810, 18},   {69, 3, 60, 60, 29990, 18},
      {70, 1, 40, 40, 30050, 18},     {71, 15, 40, 2000, 30650, 19}, {72, 1, 40, 40, 32650, 19},
  };
  std::size_t total = 0;
  for (const Timing& e : table) {
    const auto ticks = run.OfState(e.state);
    ASSERT_EQ(ticks.size(), e.ticks) << "state " << e.state;
    total += ticks.size();
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      EXPECT_EQ(ticks[i]->t - ticks[i - 1]->t, e.everyMs) << "state " << e.state << " tick " << i + 1;
      EXPECT_EQ(ticks[i - 1]->interval, e.everyMs) << "state " << e.state << " tick " << i;
    }
    EXPECT_EQ(ticks.back()->interval, e.afterMs) << "state " << e.state;
    EXPECT_EQ(ticks.back()->t, e.lastTickAt) << "state " << e.state;
    EXPECT_EQ(ticks.back()->labels, 1u << e.label) << "state " << e.state;
  }
  EXPECT_EQ(total, run.ticks.size());
  EXPECT_EQ(run.ticks.size(), 707u);
}

TEST(WholeShow, EndsAfter3018TicksWithTheHangingPhraseAndLabel19) {
  const ShowRun run = PlayRecorded({0});
  ASSERT_TRUE(run.ended);
  EXPECT_TRUE(run.exceptions.empty());
  ASSERT_EQ(run.ticks.size(), 3018u);
  const TickShot& last = run.ticks.back();
  EXPECT_EQ(last.t, 107905);
  EXPECT_EQ(last.step, 72);
  EXPECT_EQ(last.Step, 73);
  EXPECT_TRUE(SameFrame(Laid(kHanging.view()), last.frame));
  EXPECT_EQ(last.labels, 1u << 19);

  // Effects 14 to 19 play in the whole show exactly as from the printing's hand-over.
  const ShowRun late = Playing(14).run;
  ASSERT_LE(late.ticks.size(), run.ticks.size());
  const std::int64_t handedOverAt = run.Last(57).t;
  const std::size_t offset = run.ticks.size() - late.ticks.size();
  for (std::size_t i = 0; i < late.ticks.size(); ++i) {
    const TickShot& whole = run.ticks[offset + i];
    const TickShot& alone = late.ticks[i];
    ASSERT_EQ(whole.step, alone.step) << "tick " << whole.n;
    ASSERT_EQ(whole.t - handedOverAt, alone.t) << "tick " << whole.n;
    ASSERT_TRUE(SameFrame(alone.frame, whole.frame)) << "tick " << whole.n << ", state " << whole.step;
  }
}

// A press during the late effects, or after the end, plays the show anew
// picture for picture: nothing they leave behind leaks into the next show.
TEST(WholeShow, APressDuringTheLateEffectsReplaysTheSameShow) {
  const ShowRun first = PlayRecorded({0});
  ASSERT_EQ(first.ticks.size(), 3018u);
  const std::int64_t handedOverAt = first.Last(57).t;
  for (const std::int64_t after : {3000, 9000, 16000, 20000, 26000, 28000, 30300, 40000}) {
    const std::int64_t press = handedOverAt + after;
    const ShowRun again = PlayRecorded({0, press});
    ASSERT_TRUE(again.ended) << "press at " << press;
    EXPECT_TRUE(again.exceptions.empty()) << "press at " << press;
    std::vector<const TickShot*> replay;
    for (const TickShot& t : again.ticks) {
      if (t.t > press) replay.push_back(&t);
    }
    ASSERT_EQ(replay.size(), first.ticks.size()) << "press at " << press;
    for (std::size_t i = 0; i < replay.size(); ++i) {
      ASSERT_EQ(replay[i]->t - press, first.ticks[i].t) << "press at " << press << ", tick " << i + 1;
      ASSERT_TRUE(SameFrame(first.ticks[i].frame, replay[i]->frame))
          << "press at " << press << ", tick " << i + 1 << ", state " << first.ticks[i].step;
    }
  }
}

}  // namespace
}  // namespace runline::testing
