// Effects 16 and 17: two phrases unfolding from the middle behind arrow heads,
// then a word traced LED by LED.
#include <gtest/gtest.h>

#include <bit>
#include <numeric>

#include "effects/handover.h"
#include "matrix/cp1251.h"

namespace runline::testing {
namespace {

constexpr Phrase kFirst = ToCp1251(" Разворачивание ");
constexpr Phrase kSecond = ToCp1251("     фразы      ");

// From where the inversion leaves the show: a dark sign with the first phrase staged,
// label 16, a 2 s pause; the margin still holds the inverted-and-wiped zeros.
const ShowRun& FromUnfolding() {
  static const Played p = Playing(16);
  return p.run;
}

constexpr std::uint8_t kHead[] = {127, 62, 28, 8};  // from the front outward

// After step T: the phrase on 47-T..48+T, the heads just outside it.
Frame Unfolded(const Frame& phrase, int T) {
  Frame f{};
  for (int i = 47 - T; i <= 48 + T; ++i) f[static_cast<std::size_t>(i)] = phrase[static_cast<std::size_t>(i)];
  for (int k = 0; k < 4; ++k) {
    if (46 - T - k >= 0) f[static_cast<std::size_t>(46 - T - k)] = kHead[k];
    if (49 + T + k <= 95) f[static_cast<std::size_t>(49 + T + k)] = kHead[k];
  }
  return f;
}

TEST(Unfolding, EachPassOpensItsPhraseFromTheMiddleBehindTwoArrowHeads) {
  const ShowRun& run = FromUnfolding();
  // The column memory is checked: a head written past either end would surface here.
  EXPECT_TRUE(run.exceptions.empty());
  for (const auto& [state, phrase] : {std::pair{62, kFirst.view()}, std::pair{63, kSecond.view()}}) {
    const auto ticks = run.OfState(static_cast<std::uint16_t>(state));
    ASSERT_EQ(ticks.size(), 48u) << "state " << state;
    const Frame text = Laid(phrase);
    // The first step of a pass starts from a dark sign.
    const Frame firstStep = FrameOf({{43, {8, 28, 62, 127, text[47], text[48], 127, 62, 28, 8}}});
    EXPECT_TRUE(SameFrame(firstStep, ticks[0]->frame)) << "state " << state;
    for (int T = 0; T < 48; ++T) {
      ASSERT_TRUE(SameFrame(Unfolded(text, T), ticks[static_cast<std::size_t>(T)]->frame))
          << "state " << state << " step " << T;
    }
    // The phrase stands exactly as it was staged; the right head rests in the margin.
    const TickShot& last = *ticks.back();
    EXPECT_TRUE(SameFrame(text, last.frame)) << "state " << state;
    EXPECT_EQ((std::array{last.columns[96], last.columns[97], last.columns[98], last.columns[99]}),
              (std::array<std::uint8_t, 4>{127, 62, 28, 8}));
  }
}

TEST(Tracing, LightsOneNewLedPerTickOnADarkSignAndEndsWithTheWord) {
  const ShowRun& run = FromUnfolding();
  const auto ticks = run.OfState(64);
  ASSERT_EQ(ticks.size(), 189u);
  EXPECT_TRUE(SameFrame(FrameWith({{12, 1}}), ticks[0]->frame));
  auto lit = [](const Frame& f) {
    return std::accumulate(f.begin(), f.end(), 0, [](int n, std::uint8_t b) { return n + std::popcount(b); });
  };
  for (std::size_t n = 1; n < ticks.size(); ++n) {
    ASSERT_EQ(lit(ticks[n]->frame), static_cast<int>(n) + 1) << "tick " << n + 1;
    for (std::size_t i = 0; i < 96; ++i) {
      ASSERT_EQ(ticks[n]->frame[i] & ticks[n - 1]->frame[i], ticks[n - 1]->frame[i]) << "tick " << n + 1;
    }
  }
  // clang-format off
  const Frame word = FrameOf({{12, {127, 73, 73, 73, 54, 0, 126, 72, 72, 48, 126, 0, 126, 18, 18, 12, 0, 0,
                                    126, 16, 8, 126, 0, 0, 60, 66, 66, 36, 0, 0, 60, 66, 66, 60, 0, 0,
                                    126, 74, 76, 48, 0, 0, 126, 72, 72, 48, 126, 0, 126, 74, 76, 48, 0, 0,
                                    124, 18, 18, 124, 0, 0, 126, 16, 16, 126, 0, 0, 126, 16, 8, 126, 0, 0,
                                    126, 74, 74, 74}}});
  // clang-format on
  EXPECT_TRUE(SameFrame(word, ticks.back()->frame));
  EXPECT_TRUE(SameFrame(Laid(kSecond.view()), ColumnsFrom(*ticks.back(), kStagingBase)));
}

TEST(Tracing, HandsOverWithLabel18AndATwoSecondPause) {
  const TickShot& last = FromUnfolding().Last(64);
  EXPECT_EQ(last.Step, 65);
  EXPECT_EQ(last.Tick, 0);
  EXPECT_EQ(last.labels, 1u << 18);
  EXPECT_EQ(last.interval, 2000u);
}

}  // namespace
}  // namespace runline::testing
