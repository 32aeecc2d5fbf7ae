// Effects 9 to 11, played on the virtual clock from the hand-over of the
// running cubes: the running-in, falling and compressed phrases.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/virtual_clock.h"
#include "effects/handover.h"
#include "matrix/cp1251.h"
#include "matrix/matrix.h"
#include "support/show_trace.h"

namespace runline {
namespace {

using testing::ExpectInWholeShow;
using testing::Label;
using testing::LitAt;
using testing::Played;
using testing::Playing;
using testing::SameFrame;
using testing::ShowRun;
using testing::TickShot;

constexpr Phrase kRunningIn = ToCp1251("Набегающая фраза  ");
constexpr Phrase kFalling = ToCp1251(" Падающая фраза  ");
constexpr Phrase kCompressed = ToCp1251(" Сжимаемая фраза ");
constexpr Phrase kDigits = ToCp1251("9876543210");

// The visible columns of a phrase laid out in its sixteen slots.
Frame Placed(const Phrase& phrase) {
  VirtualClock scratch;
  Show& s = scratch.show();
  s.CurrentText = phrase.view();
  PlaceText(s);
  Frame f{};
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = s.Columns[i];
  return f;
}

// From where the running cubes leave the show: label 9 lit, the sign dark,
// "Н" waiting in the margin, the first tick 40 ms away (t = 0 is the moment
// of the hand-over); played until the show has left state 50.
const Played& Effects9To11() {
  static const Played p = Playing(9, 50);
  return p;
}

// When label k was lit: 0 for label 9 (the hand-over), else the tick that lit it.
std::int64_t HighlightAt(const ShowRun& run, int k) { return k == 9 ? 0 : LitAt(run, k); }

TEST(RunningInPhrase, EachCharacterTravelsPastTheStandingOnesToItsSlot) {
  const auto ticks = Effects9To11().run.OfState(47);
  ASSERT_EQ(ticks.size(), 816u);
  const Frame placed = Placed(kRunningIn);
  std::size_t n = 0;
  for (int k = 1; k <= 16; ++k) {
    const int slot = 6 * (k - 1);
    for (int first = 95; first >= slot; --first, ++n) {
      Frame expected{};
      for (int i = 0; i < slot; ++i) expected[i] = placed[i];
      for (int j = 0; j < 5 && first + j < 96; ++j) expected[first + j] = placed[slot + j];
      if (k == 16 && first == slot) expected = Frame{};  // the exit clears the finished phrase
      ASSERT_TRUE(SameFrame(expected, ticks[n]->frame)) << "character " << k << " at column " << first;
    }
  }
}

TEST(RunningInPhrase, ExitLeavesTheSignDarkWithTheFallingPhraseOneDropAhead) {
  const ShowRun& run = Effects9To11().run;
  const TickShot& exit = run.Last(47);
  EXPECT_TRUE(SameFrame(Frame{}, exit.frame));
  EXPECT_EQ(exit.Step, 48);
  EXPECT_EQ(exit.Tick, 0);
  EXPECT_EQ(exit.Counter, 17);
  EXPECT_EQ(exit.interval, 2000u);
  EXPECT_EQ(exit.labels, Label(10));
  for (std::size_t i = 96; i <= 109; ++i) EXPECT_EQ(exit.columns[i], 0) << "margin column " << i;
  const Frame staged = Placed(kFalling);
  for (std::size_t i = 0; i < 96; ++i) {
    EXPECT_EQ(exit.columns[200 + i], static_cast<std::uint8_t>(staged[i] << 1)) << "staging column " << i;
  }
  EXPECT_EQ(run.First(48).t, exit.t + 2000);
}

TEST(FallingPhrase, DropsInRowByRowStandsAndSinksOut) {
  const ShowRun& run = Effects9To11().run;
  const Frame phrase = Placed(kFalling);
  const auto in = run.OfState(48);
  ASSERT_EQ(in.size(), 7u);
  for (int t = 1; t <= 7; ++t) {
    Frame expected{};  // rows 0..t-1 show the phrase's rows 7-t..6
    for (std::size_t i = 0; i < 96; ++i) expected[i] = static_cast<std::uint8_t>(phrase[i] >> (7 - t));
    EXPECT_TRUE(SameFrame(expected, in[t - 1]->frame)) << "tick " << t << " of the fall";
  }
  for (std::size_t i = 200; i < 300; ++i) EXPECT_EQ(in.back()->columns[i], 0) << "staging column " << i;

  const auto out = run.OfState(49);
  ASSERT_EQ(out.size(), 8u);
  for (int t = 1; t <= 7; ++t) {
    Frame expected{};  // rows t..6 show the phrase's rows 0..6-t
    for (std::size_t i = 0; i < 96; ++i) expected[i] = static_cast<std::uint8_t>((phrase[i] << t) & 127);
    EXPECT_TRUE(SameFrame(expected, out[t - 1]->frame)) << "tick " << t << " of the sinking";
  }
  EXPECT_TRUE(SameFrame(Placed(kCompressed), out.back()->frame));
  EXPECT_EQ(out.back()->labels, Label(11));
}

TEST(CompressedPhrase, IsWipedFromBothEndsUntilTheWipesMeet) {
  const Played& p = Effects9To11();
  const Frame phrase = Placed(kCompressed);
  const auto ticks = p.run.OfState(50);
  ASSERT_EQ(ticks.size(), 49u);
  for (int t = 1; t <= 49; ++t) {
    Frame expected = phrase;  // columns 0..t-1 and 97-t..95 are dark
    for (int i = 0; i < 96; ++i) {
      if (i < t || i >= 97 - t) expected[i] = 0;
    }
    EXPECT_TRUE(SameFrame(expected, ticks[t - 1]->frame)) << "tick " << t << " of the wipe";
  }
  EXPECT_EQ(ticks.back()->Step, 51);
  EXPECT_EQ(ticks.back()->labels, Label(12));
  EXPECT_EQ(p.end().CurrentText, kDigits.view());
  EXPECT_EQ(p.end().Counter, 0);
  EXPECT_EQ(p.end().BlastFrame, 0);
}

struct StateTiming {
  std::uint16_t state;
  std::size_t ticks;
  std::uint32_t interval;  // set on every tick
  std::uint32_t pause;     // in force after the last tick
};

TEST(Phrases, TickCountsIntervalsAndDurations) {
  const ShowRun& run = Effects9To11().run;
  EXPECT_TRUE(run.exceptions.empty());
  const StateTiming states[] = {
      {47, 816, 5, 2000}, {48, 7, 100, 2000}, {49, 8, 100, 2000}, {50, 49, 10, 1000}};
  for (const StateTiming& st : states) {
    SCOPED_TRACE(::testing::Message() << "state " << st.state);
    const auto ticks = run.OfState(st.state);
    ASSERT_EQ(ticks.size(), st.ticks);
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i)
      ASSERT_EQ(ticks[i]->interval, st.interval) << "tick " << i;
    EXPECT_EQ(ticks.back()->interval, st.pause);
  }
  // From each label's highlight to the next one's, in ms.
  const std::pair<int, std::int64_t> durations[] = {{9, 4115}, {10, 5300}, {11, 2480}};
  for (const auto& [label, ms] : durations) {
    EXPECT_EQ(HighlightAt(run, label + 1) - HighlightAt(run, label), ms) << "effect " << label;
  }
  // Effect 10: drops from 2.0 s, whole at 2.6 s, sinking from 4.6 s, dark at 5.2 s.
  const std::int64_t t10 = HighlightAt(run, 10);
  EXPECT_EQ(run.First(48).t - t10, 2000);
  EXPECT_EQ(run.Last(48).t - t10, 2600);
  EXPECT_EQ(run.First(49).t - t10, 4600);
  EXPECT_EQ(run.OfState(49)[6]->t - t10, 5200);
  EXPECT_EQ(run.First(50).t - HighlightAt(run, 11), 2000);
}

TEST(InTheWholeShow, RunningInFallingAndCompressedPhrasesKeepTheirTicksAndDurations) {
  ExpectInWholeShow({{9, 47, 47, 816, 4115}, {10, 48, 49, 15, 5300}, {11, 50, 50, 49, 2480}});
}

}  // namespace
}  // namespace runline
