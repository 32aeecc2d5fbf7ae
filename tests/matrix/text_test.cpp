// Text on the sign: the phrase bytes, TextChar, PutGlyph and the two layouts.
#include <gtest/gtest.h>

#include "matrix/cp1251.h"
#include "matrix/font.h"
#include "matrix/matrix.h"

namespace runline {
namespace {

TEST(Cp1251, ConvertsRussianAndAsciiAtCompileTime) {
  constexpr Phrase p = ToCp1251("Аб я Ёё 2!");
  static_assert(p.size == 10);
  const std::string_view v = p.view();
  EXPECT_EQ(static_cast<unsigned char>(v[0]), 0xC0);  // А
  EXPECT_EQ(static_cast<unsigned char>(v[1]), 0xE1);  // б
  EXPECT_EQ(static_cast<unsigned char>(v[3]), 0xFF);  // я
  // The font has no Ё: its code 0xA8 would draw "И" and 0xB8 "ш".
  EXPECT_EQ(static_cast<unsigned char>(v[5]), 0xC5);  // Ё as Е
  EXPECT_EQ(static_cast<unsigned char>(v[6]), 0xE5);  // ё as е
  EXPECT_EQ(v.substr(7), " 2!");
}

struct GlyphCase {
  const char* name;
  std::uint8_t code;
  Glyph columns;
  std::uint8_t charAfter;
};

class PutGlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(PutGlyphTest, WritesFiveColumnsAndSkipsTheGap) {
  const GlyphCase& c = GetParam();
  Sign s;
  for (std::size_t i = 96; i < 110; ++i) s.Columns[i] = 0x55;
  s.GlyphChar = c.code;
  s.GlyphColumn = 96;
  PutGlyph(s);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s.Columns[96 + i], c.columns[i]) << "column " << 96 + i;
  EXPECT_EQ(s.Columns[101], 0x55) << "the gap column keeps its byte";
  EXPECT_EQ(s.GlyphColumn, 102);
  EXPECT_EQ(s.GlyphChar, c.charAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PutGlyphTest,
    ::testing::Values(GlyphCase{"LatinCapitalA", 'A', {0x7E, 0x09, 0x09, 0x09, 0x7E}, 'A'},
                      GlyphCase{"SmallLatinShownAsCapital", 'k', {0x7F, 0x08, 0x14, 0x22, 0x41}, 'k'},
                      GlyphCase{"CyrillicA", 192, {0x7E, 0x09, 0x09, 0x09, 0x7E}, 128},
                      GlyphCase{"CyrillicYa", 255, {0x4C, 0x32, 0x12, 0x7E, 0x00}, 191},
                      GlyphCase{"CyrillicBe", 193, {0x7F, 0x49, 0x49, 0x49, 0x30}, 129},
                      GlyphCase{"SpaceErases", 32, {0, 0, 0, 0, 0}, 32},
                      GlyphCase{"BraceIsBlank", '{', {0, 0, 0, 0, 0}, '{'},
                      GlyphCase{"BelowSpaceIsBlank", 7, {0, 0, 0, 0, 0}, 7},
                      GlyphCase{"IoShowsAsI", 168, {0x7E, 0x10, 0x08, 0x7E, 0x00}, 168},
                      GlyphCase{"DigitZero", '0', {0x3E, 0x51, 0x49, 0x45, 0x3E}, '0'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextChar, CountsFromOneAndRaisesOutsideThePhrase) {
  constexpr Phrase p = ToCp1251("Аб");
  EXPECT_EQ(TextChar(p.view(), 1), 0xC0);
  EXPECT_EQ(TextChar(p.view(), 2), 0xE1);
  for (int n : {0, 3, -1}) {
    try {
      TextChar(p.view(), n);
      ADD_FAILURE() << "no error for n = " << n;
    } catch (const RangeError& e) {
      EXPECT_STREQ(e.what(), "Range check error");
    }
  }
  EXPECT_THROW(TextChar({}, 1), RangeError);
}

TEST(Layout, PlaceAndStagePutSixteenSlotsAndLeaveTheGaps) {
  constexpr Phrase p = ToCp1251("0123456789ABCDEFG");
  Sign s;
  for (std::size_t i = 0; i < 300; ++i) s.Columns[i] = 0x80;
  s.CurrentText = p.view();
  PlaceText(s);
  EXPECT_EQ(s.GlyphColumn, 96);
  StageText(s);
  EXPECT_EQ(s.GlyphColumn, 296);
  for (int k = 0; k < 16; ++k) {
    const Glyph& g = GlyphFor(static_cast<std::uint8_t>(p.view()[static_cast<std::size_t>(k)]));
    for (std::size_t j = 0; j < 5; ++j) {
      EXPECT_EQ(s.Columns[6 * k + j], g[j]);
      EXPECT_EQ(s.Columns[200 + 6 * k + j], g[j]);
    }
    EXPECT_EQ(s.Columns[6 * k + 5], 0x80) << "gap column " << 6 * k + 5;
    EXPECT_EQ(s.Columns[200 + 6 * k + 5], 0x80);
  }
  EXPECT_EQ(s.Columns[96], 0x80) << "the 17th character is never placed";
  for (std::size_t i = 296; i < 300; ++i) EXPECT_EQ(s.Columns[i], 0x80);
}

TEST(Layout, ShortPhraseRaisesTheRangeError) {
  constexpr Phrase p = ToCp1251("too short");
  Sign s;
  s.CurrentText = p.view();
  EXPECT_THROW(PlaceText(s), RangeError);
}

}  // namespace
}  // namespace runline
