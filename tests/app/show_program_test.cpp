// The show's program under both clocks: the built-in show is the show file
// of the 19 effects, and a jump to a snapshot leaves nothing of the show
// before it.
#include "app/show_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "app/phrases.h"
#include "app/player.h"
#include "app/virtual_clock.h"
#include "support/player_time.h"

namespace runline {
namespace {

std::shared_ptr<const ShowFile> Parsed(const std::string& text) {
  return std::make_shared<const ShowFile>(ParseShowFile(text, "f.txt"));
}

void ExpectSameRun(const EffectRun& expected, const EffectRun& actual, const std::string& where) {
  EXPECT_EQ(actual.startStep, expected.startStep) << where;
  EXPECT_EQ(actual.ticks, expected.ticks) << where;
  EXPECT_EQ(actual.lengthMs, expected.lengthMs) << where;
  const ShowSnapshot& e = expected.start;
  const ShowSnapshot& a = actual.start;
  EXPECT_EQ(a.atMs, e.atMs) << where;
  EXPECT_EQ(a.ticks, e.ticks) << where;
  EXPECT_EQ(a.nextTickInMs, e.nextTickInMs) << where;
  EXPECT_EQ(a.labels, e.labels) << where;
  EXPECT_EQ(a.state.Step, e.state.Step) << where;
  EXPECT_EQ(a.state.Tick, e.state.Tick) << where;
  EXPECT_EQ(a.state.Counter, e.state.Counter) << where;
  EXPECT_EQ(a.state.Interval, e.state.Interval) << where;
  EXPECT_EQ(a.state.CurrentText, e.state.CurrentText) << where;
  EXPECT_EQ(a.state.Columns.bytes(), e.state.Columns.bytes()) << where;
  EXPECT_EQ(a.state.Drawn, e.state.Drawn) << where;
}

TEST(BuiltInShow, IsTheShowFileOfTheNineteenEffectsInOrder) {
  std::string text;
  for (int k = 1; k <= kLabelCount; ++k) text += std::to_string(k) + "\n";
  const auto parsed = Parsed(text);
  const auto builtIn = BuiltInShow();
  EXPECT_EQ(ShowFileText(*builtIn), text);
  ASSERT_EQ(builtIn->items.size(), parsed->items.size());
  EXPECT_EQ(builtIn->LengthMs(), parsed->LengthMs());
  for (std::size_t i = 0; i < parsed->items.size(); ++i) {
    const std::string where = "effect " + std::to_string(i + 1);
    EXPECT_EQ(*builtIn->items[i].phrases, *parsed->items[i].phrases) << where;
    ExpectSameRun(parsed->items[i].run, builtIn->items[i].run, where);
  }
  // Each effect's start, seen as the show passed it, is the show played up
  // to its moment; with a person's words too.
  const ShowPhrases hello = PhrasesOfMessage("Привет");
  for (int k = 1; k <= kLabelCount; ++k) {
    const ShowSnapshot walked = SnapshotOfEffect(k, &hello);
    const EffectRun run = RunOfEffect(k, &hello);
    EXPECT_EQ(run.start.ticks, walked.ticks) << k;
    EXPECT_EQ(run.start.nextTickInMs, walked.nextTickInMs) << k;
    EXPECT_EQ(run.start.state.Columns.bytes(), walked.state.Columns.bytes()) << k;
    EXPECT_EQ(run.start.state.CurrentText.data(), walked.state.CurrentText.data())
        << "both point into the words given";
  }
}

TEST(PlayFrom, ASnapshotLeavesNoItemOrEffectOfTheShowFileBefore) {
  Player player([] { return At(0); });
  player.UseShowFile(Parsed("9 A\n12\n"), At(0));
  player.Press(At(0));
  ASSERT_EQ(player.CurrentEffect(), 9);
  player.PlayFrom(SnapshotOfEffect(3), At(1000));
  EXPECT_EQ(player.UsedShowFile(), nullptr) << "a snapshot is of the built-in show";
  EXPECT_EQ(player.CurrentEffect(), 3);
  EXPECT_EQ(player.CurrentItem(), 2);
  EXPECT_EQ(player.CurrentLabel(), 3);

  // Effect 3 plays its own span, then the show goes on into effect 4 and
  // ends where the built-in show ends.
  const EffectSpan three = SpanOfEffect(3);
  FireUntil(player, 1000 + three.LengthMs() - 1);
  EXPECT_EQ(player.CurrentEffect(), 3);
  FireUntil(player, 1000 + three.LengthMs());
  EXPECT_EQ(player.CurrentEffect(), 4);
  const std::int64_t end = 1000 + SpanOfEffect(kLabelCount).endMs - three.startMs;
  FireUntil(player, end - 1);
  EXPECT_FALSE(player.Over());
  FireUntil(player, end);
  EXPECT_TRUE(player.Over());
  EXPECT_EQ(player.CurrentEffect(), kLabelCount);
}

TEST(PlayFrom, OnTheVirtualClockTheShowEndsWhereTheWholeShowDoes) {
  VirtualClock whole;
  whole.Press();
  while (!whole.Over()) whole.RunTick();
  const std::int64_t end = whole.Now();
  for (const std::int64_t moment :
       {std::int64_t{0}, std::int64_t{2000}, SpanOfEffect(12).startMs + 7, end - 1, end}) {
    SCOPED_TRACE(moment);
    VirtualClock clock;
    clock.UseShowFile(Parsed("16 \"A\" \"B\"\n5*3\n"));
    clock.Press();
    for (int i = 0; i < 30; ++i) clock.RunTick();
    const std::int64_t from = clock.Now();
    clock.PlayFrom(SnapshotAt(moment));
    EXPECT_EQ(clock.program().CurrentEffect(), moment == end ? kLabelCount : EffectOfStep(clock.show().Step));
    EXPECT_EQ(clock.Over(), moment == end);
    while (!clock.Over()) clock.RunTick();
    EXPECT_EQ(clock.Now() - from, std::max<std::int64_t>(end - moment, 0));
    EXPECT_EQ(clock.show().Drawn, whole.show().Drawn);
  }
}

}  // namespace
}  // namespace runline
