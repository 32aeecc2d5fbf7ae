// A board's image: the player, padding to the next page, the settings block
// (firmware/src/runline_settings.h) with its CRC; a show too large refused
// with its numbers; the module presets' one table.
#include "board/board_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/player_images.h"
#include "board/sign_settings.h"

namespace runline::board {
namespace {

// CRC-16/MCRF4XX bit by bit, as the protocol describes it.
std::uint16_t Crc(const std::uint8_t* bytes, std::size_t n) {
  // Reflected CRC-16 with polynomial 0x8408, start value 0xFFFF and no final inversion: each byte
  // is xored into the low end and then shifted out one bit at a time.
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

class BoardImages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp ends each test of this fixture before its body when the build has no
    // player images.
    if (!CarriesPlayerImages()) GTEST_SKIP() << "this build carries no board images";
  }
};

TEST_F(BoardImages, ArePlayerPaddingAndTheBlockWithItsCrc) {
  // Eleven bytes that the block must carry unchanged after its 16-byte header.
  const std::vector<std::uint8_t> show = {'R', 'L', 'P', 'K', 2, 0, 1, 2, 3, 4, 5};
  SignSettings settings = WithModule({}, *ModuleOfName("parola"));
  settings.entry = Entry::kLeft;
  settings.modules = 20;
  settings.window = Window::kRight;
  settings.intensity = 15;
  for (const Board& b : Boards()) {
    const auto player = PlayerImage(b);
    ASSERT_GT(player.size(), 1000u) << b.name;
    const auto image = BoardImage(b, settings, show);
    // The block starts on a page boundary less than one page past the player's end, and every byte
    // in the gap is 0xFF.
    const std::uint32_t at = SettingsBlockAddress(b);
    EXPECT_EQ(at % static_cast<std::uint32_t>(b.pageBytes), 0u) << b.name;
    ASSERT_GE(at, player.size());
    EXPECT_LT(at - player.size(), static_cast<std::size_t>(b.pageBytes)) << b.name;
    EXPECT_TRUE(std::equal(player.begin(), player.end(), image.begin())) << b.name;
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<long>(player.size()), image.begin() + at,
                            [](std::uint8_t x) { return x == 0xFF; }))
        << b.name;
    const std::vector<std::uint8_t> block(image.begin() + at, image.end());
    // Bytes 7 and 9 are the 20 modules and the intensity 15 set above, and byte 12 is the show's
    // length, 11.
    const std::vector<std::uint8_t> header = {
        'R', 'L', 'S', 'B', 1, 0x02 | 0x08, 3, 20, 3, 15, 0, 0, static_cast<std::uint8_t>(show.size()),
        0,   0,   0};
    // 16 header bytes, 11 show bytes and a 2-byte CRC make 29 bytes, ending exactly at the image's
    // end.
    ASSERT_EQ(block.size(), 16 + show.size() + 2) << b.name;
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 16), header) << b.name;
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 16, block.end() - 2), show) << b.name;
    const std::uint16_t crc = Crc(block.data(), block.size() - 2);
    // The CRC covers the header and the show and is stored low byte first.
    EXPECT_EQ(block[block.size() - 2] | block.back() << 8, crc) << b.name;
  }
  // The Nanos take the Uno's player.
  EXPECT_EQ(PlayerImage(*FindBoard("nano-old")).data(), PlayerImage(*FindBoard("uno")).data());
}

TEST_F(BoardImages, TheDefaultsAndThePatternInTheBlock) {
  const std::string digits = "123456789";
  // 0x6F91 is this CRC's standard check value for the digits 1 to 9, so the helper itself is
  // proven before it judges any block.
  EXPECT_EQ(Crc(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()), 0x6F91);
  const auto block = SettingsBlock(SignSettings{}, {}, true);
  // fc16 (rows, not reversed), fed at the right, 12 modules, centred, 4.
  EXPECT_EQ(block, (std::vector<std::uint8_t>{'R', 'L', 'S', 'B', 1, 0x10, 1, 12, 2, 4, 0, 0, 0, 0, 0, 0,
                                              static_cast<std::uint8_t>(Crc(block.data(), 16)),
                                              static_cast<std::uint8_t>(Crc(block.data(), 16) >> 8)}));
  const Board& uno = *FindBoard("uno");
  // The pattern image ends in exactly the block built with an empty show and true as the third
  // argument.
  const auto image = BoardImageForPattern(uno, SignSettings{});
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + SettingsBlockAddress(uno), image.end()), block);
}

TEST_F(BoardImages, AShowTooLargeIsRefusedWithWhatItNeedsAndTheBoardHas) {
  const Board& uno = *FindBoard("uno");
  const Board& old = *FindBoard("nano-old");
  // Fills the Uno's flash to the byte: too much for the old Nano's.
  const std::size_t room = uno.flashBytes - SettingsBlockAddress(uno) - 18;
  const std::vector<std::uint8_t> fits(room, 0);
  EXPECT_EQ(BoardImage(uno, SignSettings{}, fits).size(), uno.flashBytes);
  try {
    BoardImage(old, SignSettings{}, fits);
    FAIL() << "refused";
  } catch (const BoardImageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "the show does not fit the Arduino Nano (old bootloader): it needs 32256 "
              "bytes of flash, the board has 30720");
  }
  // One byte more than room pushes the Uno image past its flash.
  EXPECT_THROW(BoardImage(uno, SignSettings{}, std::vector<std::uint8_t>(room + 1, 0)), BoardImageError);
  // The Mega's larger flash takes a 100000-byte show.
  EXPECT_NO_THROW(BoardImage(*FindBoard("mega"), SignSettings{}, std::vector<std::uint8_t>(100000, 0)));
}

TEST_F(BoardImages, SettingsOutOfRangeAreRefused) {
  // Unary plus turns each captureless lambda into a plain function pointer, so the braced list has
  // one element type; the values are those just outside 1..32 modules and 0..15 intensity.
  for (auto change :
       {+[](SignSettings& s) { s.modules = 0; }, +[](SignSettings& s) { s.modules = 33; },
        +[](SignSettings& s) { s.intensity = -1; }, +[](SignSettings& s) { s.intensity = 16; }}) {
    SignSettings s;
    change(s);
    EXPECT_THROW(SettingsBlock(s, {}), BoardImageError);
  }
}

TEST(ModulePresets, AreTheFirmwaresTable) {
  // As firmware/README.md's table of presets has them.
  const struct {
    const char* name;
    Digits digits;
    bool reverseColumns, reverseRows;
  } expected[] = {{"fc16", Digits::kRows, false, false},
                  {"generic", Digits::kColumns, true, true},
                  {"parola", Digits::kRows, true, false},
                  {"icstation", Digits::kRows, true, true}};
  // Equal sizes mean no preset exists beyond the four checked below.
  ASSERT_EQ(ModulePresets().size(), std::size(expected));
  for (const auto& e : expected) {
    const auto p = ModuleOfName(e.name);
    ASSERT_TRUE(p) << e.name;
    EXPECT_EQ(p->digits, e.digits) << e.name;
    EXPECT_EQ(p->reverseColumns, e.reverseColumns) << e.name;
    EXPECT_EQ(p->reverseRows, e.reverseRows) << e.name;
  }
  // Names match exactly, so 'FC16' and the empty name find no preset, and ModuleNames joins the
  // four in table order with commas and a final 'or'.
  EXPECT_FALSE(ModuleOfName("FC16"));
  EXPECT_FALSE(ModuleOfName(""));
  EXPECT_EQ(ModuleNames(), "fc16, generic, parola or icstation");
}

}  // namespace
}  // namespace runline::board
