// Effects 4 and 5 on the virtual clock: triangles sweeping out of the centre and into it.
#include <gtest/gtest.h>

#include <cstdint>

#include "effects/opening_show.h"

namespace runline::testing {
namespace {

// One left-half group of the first frame of a pass out of the centre: a
// triangle pointing left, then two dark columns.
const std::vector<std::uint8_t> kLeftPointing = FromRows({
    "...#..",
    "..##..",
    ".###..",
    "####..",
    ".###..",
    "..##..",
    "...#..",
});

Frame Mirrored(const Frame& left) {
  Frame f = left;
  for (std::size_t c = 0; c < 48; ++c) f[95 - c] = left[c];
  return f;
}

TEST(TriangleSweeps, FirstFrameOfEveryPassOutOfTheCentre) {
  Frame left{};
  Tile(left, kLeftPointing, 0, 48);
  const Frame expected = Mirrored(left);
  const auto firsts = OpeningShow().OfState(6);
  ASSERT_EQ(firsts.size(), 20u);
  for (const TickShot* t : firsts) ASSERT_TRUE(SameFrame(expected, t->frame)) << "tick " << t->n;
  // The two innermost bases face each other across four dark columns.
  const Frame& f = firsts[0]->frame;
  EXPECT_EQ((std::array{f[44], f[45], f[46], f[47], f[48], f[49], f[50], f[51]}),
            (std::array<std::uint8_t, 8>{62, 127, 0, 0, 0, 0, 127, 62}));
}

TEST(TriangleSweeps, FirstFrameOfEveryPassIntoTheCentreHasTheTipsTouching) {
  const auto firsts = OpeningShow().OfState(12);
  ASSERT_EQ(firsts.size(), 20u);
  for (const TickShot* t : firsts) ASSERT_TRUE(SameFrame(firsts[0]->frame, t->frame)) << "tick " << t->n;
  const Frame& f = firsts[0]->frame;
  EXPECT_EQ(f[47], 8);
  EXPECT_EQ(f[48], 8);
  EXPECT_EQ(f[0], 0) << "a new triangle enters tip first";
  EXPECT_EQ(f[5], 8);
}

TEST(TriangleSweeps, EveryFrameIsMirrorSymmetricAboutTheCentre) {
  for (const TickShot& t : OpeningShow().ticks) {
    if (t.step < 6 || t.step > 17) continue;
    for (std::size_t c = 0; c < 48; ++c)
      ASSERT_EQ(t.frame[c], t.frame[95 - c]) << "state " << t.step << " column " << c;
  }
}

TEST(TriangleSweeps, InwardFramesAreOutwardFramesWithTheHalvesExchanged) {
  const ShowRun& run = OpeningShow();
  for (std::uint16_t phase = 0; phase < 6; ++phase) {
    const Frame& out = run.First(static_cast<std::uint16_t>(6 + phase)).frame;
    Frame exchanged{};
    for (std::size_t c = 0; c < 48; ++c) {
      exchanged[c] = out[48 + c];
      exchanged[48 + c] = out[c];
    }
    EXPECT_TRUE(SameFrame(exchanged, run.First(static_cast<std::uint16_t>(12 + phase)).frame))
        << "phase " << phase;
  }
}

// Within a half of six-column period, the column that a column's picture moves to.
std::size_t Neighbour(std::size_t c, bool left) {
  const std::size_t base = c - c % 6;
  return base + (c % 6 + (left ? 1 : 5)) % 6;
}

TEST(TriangleSweeps, EachHalfMovesOneColumnPerTick) {
  struct Case {
    std::uint16_t first, last;
    bool leftHalfMovesLeft;
  };
  const ShowRun& run = OpeningShow();
  for (const Case c : {Case{6, 11, true}, Case{12, 17, false}}) {
    const TickShot* prev = nullptr;
    for (const TickShot& t : run.ticks) {
      if (t.step < c.first || t.step > c.last) continue;
      if (prev) {
        for (std::size_t col = 0; col < 48; ++col) {
          ASSERT_EQ(t.frame[col], prev->frame[Neighbour(col, c.leftHalfMovesLeft)])
              << "state " << t.step << " tick " << t.n << " column " << col;
          ASSERT_EQ(t.frame[48 + col], prev->frame[48 + Neighbour(col, !c.leftHalfMovesLeft)])
              << "state " << t.step << " tick " << t.n << " column " << 48 + col;
        }
      }
      prev = &t;
    }
  }
}

}  // namespace
}  // namespace runline::testing
