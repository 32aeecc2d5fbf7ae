// Row drop and the blast.
#include "matrix/blast.h"

#include <gtest/gtest.h>

#include <vector>

#include "matrix/matrix.h"
#include "support/show_trace.h"

namespace runline {
namespace {

using testing::FrameWith;
using testing::SameFrame;

struct DropCase {
  const char* name;
  std::uint8_t column, staging;
  std::vector<std::uint8_t> columnAfter;   // call by call
  std::vector<std::uint8_t> stagingAfter;  // call by call
};

const DropCase kDropCases[] = {
    {"a lit column sinks out", 127, 0, {126, 124, 120, 112, 96, 64, 0}, {0, 0, 0, 0, 0, 0, 0}},
    {"a staged glyph column enters bottom row first",
     0,
     127,
     {0, 1, 3, 7, 15, 31, 63, 127},
     {254, 252, 248, 240, 224, 192, 128, 0}},
    {"bit 7 of the column is dropped", 0xFF, 0x80, {0x7F, 0x7E}, {0, 0}},
};

// Every column of the drop's range, margin columns 96..99 included, behaves alike.
TEST(DropRow, MovesEachColumnDownAndFeedsItsTopRowFromTheStagingPlane) {
  for (const DropCase& c : kDropCases) {
    for (std::size_t i : {0u, 57u, 95u, 99u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", column " << i);
      Sign s;
      s.Columns[i] = c.column;
      s.Columns[kStagingBase + i] = c.staging;
      s.Columns[100] = 0x55;  // just outside the drop: must not move
      for (std::size_t call = 0; call < c.columnAfter.size(); ++call) {
        DropRow(s);
        EXPECT_EQ(s.Columns[i], c.columnAfter[call]) << "call " << call + 1;
        EXPECT_EQ(s.Columns[kStagingBase + i], c.stagingAfter[call]) << "call " << call + 1;
      }
      EXPECT_EQ(s.Columns[100], 0x55);
      EXPECT_EQ(s.DrawCount, 0u);
    }
  }
}

// Runs a whole blast from ignition columns L, R: fifteen ticks.
void RunBlast(Sign& s, std::uint8_t left, std::uint8_t right) {
  s.BlastLeft = left;
  s.BlastRight = right;
  s.BlastFrame = 0;
  for (int f = 0; f < kBlastFrames; ++f) BlastTick(s);
}

TEST(Blast, CentreBlastStartsAsAStarAndEndsDark) {
  Sign s;
  IgniteBlast(s);
  EXPECT_TRUE(SameFrame(FrameWith({{47, 28}, {48, 28}, {49, 28}}), s.Drawn));
  EXPECT_EQ(s.BlastLeft, 46);
  EXPECT_EQ(s.BlastRight, 49);

  BlastTick(s);
  EXPECT_TRUE(SameFrame(FrameWith({{46, 42}, {47, 28}, {49, 28}, {50, 42}}), s.Drawn));
  for (int f = 1; f < kBlastFrames; ++f) BlastTick(s);
  EXPECT_TRUE(SameFrame(Frame{}, s.Drawn));
  EXPECT_EQ(s.BlastLeft, 31);
  EXPECT_EQ(s.BlastRight, 64);
  EXPECT_EQ(s.BlastFrame, 15);
}

// Frame f stands on L - f, L + 1 - f (outer, inner) and R + f, R + 1 + f
// (inner, outer), alone on the sign.
TEST(Blast, EachFrameShowsOnlyTheTwoFrontsOneColumnFurtherOut) {
  Sign s;
  IgniteBlast(s);
  for (int f = 0; f < kBlastFrames; ++f) {
    SCOPED_TRACE(::testing::Message() << "frame " << f);
    BlastTick(s);
    const std::uint8_t outer = BlastPatterns[0][static_cast<std::size_t>(f)];
    const std::uint8_t inner = BlastPatterns[1][static_cast<std::size_t>(f)];
    EXPECT_TRUE(
        SameFrame(FrameWith({{46 - f, outer}, {47 - f, inner}, {49 + f, inner}, {50 + f, outer}}), s.Drawn));
  }
}

TEST(Blast, SiteNearTheRightEdgeLeavesItsSparksInTheMargin) {
  Sign s;
  for (std::size_t i = 96; i < kMarginEnd; ++i) s.Columns[i] = 0x55;
  RunBlast(s, 84, 87);
  const std::uint8_t margin[] = {34, 66, 2, 8, 16, 0, 0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
  ClearMatrix(s);
  for (std::size_t i = 96; i < kMarginEnd; ++i) EXPECT_EQ(s.Columns[i], margin[i - 96]) << "column " << i;
  EXPECT_TRUE(SameFrame(Frame{}, s.Drawn));
}

// A front that would leave the sign and its margin (a wrap below column 0, or
// beyond 109) is dropped instead of landing in the staging plane.
TEST(Blast, FrontsPastTheMarginWriteNothing) {
  for (auto [left, right] : {std::pair<std::uint8_t, std::uint8_t>{3, 6}, {100, 103}}) {
    SCOPED_TRACE(::testing::Message() << "L " << int{left} << ", R " << int{right});
    Sign s;
    for (std::size_t i = 110; i < ColumnMemory::kSize; ++i) s.Columns[i] = 0x55;
    RunBlast(s, left, right);
    for (std::size_t i = 110; i < ColumnMemory::kSize; ++i) ASSERT_EQ(s.Columns[i], 0x55) << "column " << i;
  }
}

}  // namespace
}  // namespace runline
