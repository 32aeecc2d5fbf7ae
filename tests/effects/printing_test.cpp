// Effects 14 and 15: letter-by-letter printing, then the phrase wiped on,
// inverted and wiped off.
#include <gtest/gtest.h>

#include <string>

#include "effects/handover.h"
#include "matrix/cp1251.h"

namespace runline::testing {
namespace {

constexpr Phrase kPrinted = ToCp1251("Печать по букве ");
constexpr Phrase kInversion = ToCp1251(" Инверсия текста");
constexpr Phrase kUnfolding = ToCp1251(" Разворачивание ");

// From where the scattered explosions leave the show: a dark sign, label 14, a 1 s pause.
const ShowRun& FromPrinting() {
  static const Played p = Playing(14);
  return p.run;
}

TEST(LetterPrinting, EachTickPrintsTheNextLetterInItsSlotAndTheLastChangesNothingSeen) {
  const auto ticks = FromPrinting().OfState(58);
  ASSERT_EQ(ticks.size(), 16u);
  const std::string_view phrase = kPrinted.view();
  for (std::size_t n = 1; n <= ticks.size(); ++n) {
    const std::string printed = std::string(phrase.substr(0, n)) + std::string(16 - n, ' ');
    EXPECT_TRUE(SameFrame(Laid(printed), ticks[n - 1]->frame)) << "after letter " << n;
  }
  EXPECT_EQ(ticks[15]->frame, ticks[14]->frame);
}

TEST(LetterPrinting, HandsOverWithTheInversionPhraseStagedAndLabel15) {
  const TickShot& last = FromPrinting().Last(58);
  EXPECT_EQ(last.Step, 59);
  EXPECT_EQ(last.Tick, 0);
  EXPECT_EQ(last.Counter, 0);
  EXPECT_EQ(last.labels, 1u << 15);
  EXPECT_TRUE(SameFrame(Laid(kInversion.view()), ColumnsFrom(last, kStagingBase)));
}

// Each sweep moves one column per tick: after tick k (from 1) the columns on
// the swept side show the new picture, the others still the old one.
TEST(TextInversion, EachSweepChangesOneColumnPerTickInItsDirection) {
  const Frame text = Laid(kInversion.view());
  Frame negative{};
  for (std::size_t i = 0; i < negative.size(); ++i) negative[i] = static_cast<std::uint8_t>(~text[i] & 0x7F);
  const Frame dark{};
  struct Sweep {
    std::uint16_t state;
    const Frame& before;
    const Frame& after;
    bool fromLeft;
  };
  for (const Sweep& sweep :
       {Sweep{59, dark, text, true}, Sweep{60, text, negative, false}, Sweep{61, negative, dark, true}}) {
    const auto ticks = FromPrinting().OfState(sweep.state);
    ASSERT_EQ(ticks.size(), 97u) << "state " << sweep.state;
    for (std::size_t k = 1; k <= ticks.size(); ++k) {
      Frame expected{};
      for (std::size_t i = 0; i < expected.size(); ++i) {
        // Column 96 is swept first from the right and last from the left.
        const bool swept = sweep.fromLeft ? i < k : i + k >= 97;
        expected[i] = swept ? sweep.after[i] : sweep.before[i];
      }
      ASSERT_TRUE(SameFrame(expected, ticks[k - 1]->frame)) << "state " << sweep.state << " tick " << k;
    }
  }
}

TEST(TextInversion, TheNegativeHasBit7SetOnEveryColumnAndTheWipeLeavesAllZero) {
  const ShowRun& run = FromPrinting();
  const TickShot& inverted = run.Last(60);
  for (std::size_t i = 0; i <= 96; ++i) EXPECT_TRUE(inverted.columns[i] & 0x80) << "column " << i;
  const TickShot& wiped = run.Last(61);
  for (std::size_t i = 0; i <= 96; ++i) EXPECT_EQ(wiped.columns[i], 0) << "column " << i;
}

TEST(TextInversion, HandsOverWithTheUnfoldingPhraseStagedAndLabel16) {
  const TickShot& last = FromPrinting().Last(61);
  EXPECT_EQ(last.Step, 62);
  EXPECT_EQ(last.Tick, 0);
  EXPECT_EQ(last.Counter, 0);
  EXPECT_EQ(last.labels, 1u << 16);
  EXPECT_EQ(last.interval, 2000u);
  EXPECT_TRUE(SameFrame(Laid(kUnfolding.view()), ColumnsFrom(last, kStagingBase)));
}

}  // namespace
}  // namespace runline::testing
