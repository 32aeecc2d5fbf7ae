// Scrolling and clearing the column memory.
#include <gtest/gtest.h>

#include <numeric>

#include "matrix/matrix.h"

namespace runline {
namespace {

// Columns 0..299 hold their own index (mod 256), so every move shows.
void Number(Sign& s) {
  for (std::size_t i = 0; i < 300; ++i) s.Columns[i] = static_cast<std::uint8_t>(i);
}

struct ScrollCase {
  int k;
  int firstMoved;  // lowest column that receives its right neighbour's byte
};

class ScrollLeftFromTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollLeftFromTest, MovesOnlyColumnsFromKTo108) {
  const auto [k, firstMoved] = GetParam();
  Sign s;
  Number(s);
  ScrollLeftFrom(s, static_cast<std::uint16_t>(k));
  for (int i = 0; i < 300; ++i) {
    const int expected = (i >= firstMoved && i <= 108) ? i + 1 : i;
    EXPECT_EQ(s.Columns[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(expected)) << "column " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Ks, ScrollLeftFromTest,
                         ::testing::Values(ScrollCase{0, 0}, ScrollCase{6, 6}, ScrollCase{90, 90},
                                           ScrollCase{108, 108}, ScrollCase{109, 999},
                                           ScrollCase{65535, 999}));

TEST(ScrollLeft, IsScrollLeftFromZeroAndKeepsColumn109) {
  Sign a, b;
  Number(a);
  Number(b);
  ScrollLeft(a);
  ScrollLeftFrom(b, 0);
  EXPECT_EQ(a.Columns.bytes(), b.Columns.bytes());
  EXPECT_EQ(a.Columns[108], 109);
  EXPECT_EQ(a.Columns[109], 109);
}

TEST(ClearMatrix, DarkensOnlyTheVisibleColumnsAndDraws) {
  Sign s;
  Number(s);
  ClearMatrix(s);
  for (std::size_t i = 0; i < 96; ++i) EXPECT_EQ(s.Columns[i], 0);
  for (std::size_t i = 96; i < 300; ++i) EXPECT_EQ(s.Columns[i], static_cast<std::uint8_t>(i));
  EXPECT_EQ(s.DrawCount, 1u);
  EXPECT_EQ(s.Drawn, Frame{});
}

TEST(ColumnMemory, RefusesAnIndexOutsideThe300Columns) {
  Sign s;
  EXPECT_THROW(s.Columns[300] = 1, std::out_of_range);
  EXPECT_NO_THROW(s.Columns[299] = 1);
}

}  // namespace
}  // namespace runline
