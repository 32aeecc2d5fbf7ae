// The picture of the sign, pixel by pixel.
#include <gtest/gtest.h>

#include "matrix/matrix.h"

namespace runline {
namespace {

// Which pixels are red, as a set of rectangles to compare against.
bool RedAt(const PixelCanvas& c, int x, int y) { return c.Pixel(x, y) == clRed; }

int CountRed(const PixelCanvas& c) {
  int n = 0;
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) n += RedAt(c, x, y);
  }
  return n;
}

TEST(DrawMatrix, BlankSignIsPlainBlack) {
  PixelCanvas canvas(kImageWidth, kImageHeight);
  canvas.FillRect(0, 0, kImageWidth, kImageHeight, clRed);
  Sign sign;
  DrawMatrix(sign);
  PaintFrame(sign.Drawn, canvas);
  EXPECT_EQ(CountRed(canvas), 0);
}

struct LedCase {
  int column;
  int row;
  int x1, x2, y1, y2;  // the red block, inclusive
};

class LedGeometry : public ::testing::TestWithParam<LedCase> {};

TEST_P(LedGeometry, OneLedIsAFiveByFourRedBlockWithABlackOutline) {
  const LedCase& c = GetParam();
  PixelCanvas canvas(kImageWidth, kImageHeight);
  Sign sign;
  sign.Columns[static_cast<std::size_t>(c.column)] = static_cast<std::uint8_t>(1u << c.row);
  DrawMatrix(sign);
  PaintFrame(sign.Drawn, canvas);
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      const bool inside = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
      ASSERT_EQ(RedAt(canvas, x, y), inside) << "pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corners, LedGeometry,
                         ::testing::Values(LedCase{0, 0, 2, 6, 2, 5}, LedCase{95, 0, 667, 671, 2, 5},
                                           LedCase{0, 6, 2, 6, 44, 47}, LedCase{95, 6, 667, 671, 44, 47},
                                           LedCase{48, 3, 338, 342, 23, 26}));

TEST(DrawMatrix, FullSignKeepsTheEdgesAndGapsBlackAndIgnoresBit7) {
  PixelCanvas canvas(kImageWidth, kImageHeight);
  Sign s;
  for (std::size_t i = 0; i < 96; ++i) s.Columns[i] = 0xFF;
  for (std::size_t i = 96; i < 300; ++i) s.Columns[i] = 0x7F;  // never shown
  DrawMatrix(s);
  PaintFrame(s.Drawn, canvas);
  EXPECT_EQ(CountRed(canvas), 96 * 7 * 5 * 4);
  for (int y = 0; y < kImageHeight; ++y) {
    EXPECT_FALSE(RedAt(canvas, 0, y));
    EXPECT_FALSE(RedAt(canvas, 673, y));
    EXPECT_FALSE(RedAt(canvas, 7, y)) << "the outline between columns 0 and 1";
    EXPECT_FALSE(RedAt(canvas, 8, y));
  }
  for (int x = 0; x < kImageWidth; ++x) {
    for (int y : {0, 1, 6, 7, 8, 48, 49, 50}) EXPECT_FALSE(RedAt(canvas, x, y)) << x << "," << y;
  }
  EXPECT_EQ(s.Drawn[0], 0x7F) << "the drawn picture has bit 7 off";
}

TEST(DrawMatrix, CellFollowsTheWidthAndLeavesAStripOnTheRight) {
  PixelCanvas canvas(700, 32);  // cell 7; too low for rows 5 and 6
  Sign sign;
  for (std::size_t i = 0; i < 96; ++i) sign.Columns[i] = 0x7F;
  DrawMatrix(sign);
  PaintFrame(sign.Drawn, canvas);
  for (int y = 0; y < 32; ++y) {
    for (int x = 673; x < 700; ++x) ASSERT_FALSE(RedAt(canvas, x, y));
  }
  EXPECT_TRUE(RedAt(canvas, 671, 23));
  EXPECT_TRUE(RedAt(canvas, 671, 31)) << "row 4 is cut, not dropped";
}

TEST(PaintFrameChanges, GivesTheSamePictureAsAFullRepaint) {
  // Frames with every kind of change: lit to dark, dark to lit, bit 7 noise.
  Frame a{}, b{};
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 20; ++round) {
    for (std::size_t i = 0; i < a.size(); ++i) b[i] = static_cast<std::uint8_t>(next() >> 16);
    PixelCanvas full(kImageWidth, kImageHeight), delta(kImageWidth, kImageHeight);
    PaintFrame(a, delta);
    PaintFrameChanges(a, b, delta);
    PaintFrame(b, full);
    ASSERT_EQ(delta.pixels(), full.pixels()) << "round " << round;
    a = b;
  }
}

}  // namespace
}  // namespace runline
