// The ready-made player (firmware/board) as runline carries it, on each
// board: its image made by BoardImage with a settings block and a show,
// loaded into a simulated board's flash, driving the MAX7219 chain model;
// the show as --format c says, with the block's settings; the error
// pattern for a damaged block; the serial port's pictures shown instead
// while they come, and the show again 3 s after the last.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/board_image.h"
#include "board/player_images.h"
#include "firmware/serial_fixture.h"

namespace runline::testing {
namespace {

struct PlayerCase {
  const char* board;
  const char* cs;
};
void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.board; }

class BoardPlayer : public SerialReceiver {
 protected:
  void SetUp() override {
    if (!board::CarriesPlayerImages()) GTEST_SKIP() << "this build carries no board images";
    SerialReceiver::SetUp();
  }

  // The show's packed bytes (runline-export `what`), and its frames.
  std::vector<std::uint8_t> Packed(const std::string& what, std::vector<CFrame>* frames) {
    *frames = Export(what);
    const fs::path bin = dir_ / "show.bin";
    EXPECT_EQ(RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + what + " --format packed -o " + bin.string())
                  .status,
              0);
    std::ifstream in(bin, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Writes the board's image; the chain model's arguments to run it.
  std::string Load(const char* boardName, const char* cs, const std::vector<std::uint8_t>& image,
                   const Sign& sign) {
    const board::Board* b = board::FindBoard(boardName);
    std::ofstream(dir_ / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return "--mcu " + std::string(b->mcu) + " --cs " + cs + " --image " + (dir_ / "image.bin").string() +
           " " + sign.Chain();
  }

  static fs::path PlayerElf(const char* boardName) {
    return fs::path(RUNLINE_PLAYER_IMAGES_DIR) / board::FindBoard(boardName)->mcu / "runline_board.elf";
  }
};

class BoardPlayers : public BoardPlayer, public ::testing::WithParamInterface<PlayerCase> {};

TEST_P(BoardPlayers, PlayTheShowOfTheirBlock) {
  const PlayerCase& c = GetParam();
  std::vector<CFrame> frames;
  const auto show = Packed("--effect 1", &frames);
  const board::Board& b = *board::FindBoard(c.board);
  const Sign sign;
  const std::string chain = Load(c.board, c.cs, board::BoardImage(b, board::SignSettings{}, show), sign);
  EXPECT_TRUE(
      ShowsOnTime(Run(PlayerElf(c.board), chain, Seconds(frames)), Schedule(frames, sign, 2), kToleranceUs));
}

// The Nanos take the Uno's image; the old Nano's only ends lower.
INSTANTIATE_TEST_SUITE_P(BoardPlayer, BoardPlayers,
                         ::testing::Values(PlayerCase{"uno", "B2"}, PlayerCase{"mega", "B0"},
                                           PlayerCase{"leonardo", "B6"}),
                         [](const ::testing::TestParamInfo<PlayerCase>& info) {
                           return std::string(info.param.board);
                         });

TEST_F(BoardPlayer, TakesTheLayoutModulesEntryAndIntensityFromTheBlock) {
  std::vector<CFrame> frames;
  const auto show = Packed("--effect 1", &frames);
  board::SignSettings settings = board::WithModule({}, *board::ModuleOfName("generic"));
  settings.modules = 8;
  settings.entry = board::Entry::kLeft;
  settings.window = board::Window::kLeft;
  settings.intensity = 9;
  Sign sign = Layout("columns", 1, 1, "left");
  sign.modules = 8;
  sign.window = "left";
  const std::string chain =
      Load("nano-old", "B2", board::BoardImage(*board::FindBoard("nano-old"), settings, show), sign);
  std::string figures;
  EXPECT_TRUE(ShowsOnTime(Run(PlayerElf("nano-old"), chain, Seconds(frames), &figures),
                          Schedule(frames, sign, 2), kToleranceUs));
  EXPECT_NE(figures.find("# controls ok: intensity 9"), std::string::npos) << figures;
}

// What every module of a sign shows: module m's block (m from the end the
// board feeds), its columns from the sign's left.
template <typename BlockOf>
Leds Modules(const Sign& sign, BlockOf blockOf) {
  Leds leds;
  for (int p = 0; p < sign.modules; ++p) {
    const int m = sign.entry == "left" ? p : sign.modules - 1 - p;
    for (int c = 0; c < 8; ++c) leds.push_back(blockOf(m, c));
  }
  return leds;
}

TEST_F(BoardPlayer, ShowsTheErrorPatternForADamagedBlockAndTheTestPatternWhenAsked) {
  std::vector<CFrame> frames;
  const auto show = Packed("--effect 1", &frames);
  const board::Board& uno = *board::FindBoard("uno");
  Sign sign;
  sign.modules = 5;
  board::SignSettings settings;
  settings.modules = 5;

  // One byte of the show changed: its CRC fails. A cross on every module,
  // 7 in binary along the bottom row.
  auto damaged = board::BoardImage(uno, settings, show);
  damaged[board::SettingsBlockAddress(uno) + 100] ^= 0x01;
  const auto error = Modules(sign, [](int, int c) {
    return static_cast<std::uint8_t>(((1 << c | 1 << (6 - c)) & 0x7F) | (c >= 5 ? 0x80 : 0));
  });
  std::vector<Shown> shown = Run(PlayerElf("uno"), Load("uno", "B2", damaged, sign), 2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].leds, Leds(40, 0));
  EXPECT_EQ(Hex(shown[1].leds), Hex(error));

  // Three LEDs along the top edge, the place from 1 along the bottom row.
  const auto pattern = Modules(sign, [](int m, int c) {
    return static_cast<std::uint8_t>((c < 3 ? 0x01 : 0) | (c >= 2 && ((m + 1) >> (7 - c)) & 1 ? 0x80 : 0));
  });
  shown = Run(PlayerElf("uno"), Load("uno", "B2", board::BoardImageForPattern(uno, settings), sign), 1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(Hex(shown[1].leds), Hex(pattern));
}

TEST_F(BoardPlayer, TheMegaChecksItsBlockBeyondTheFirst64KB) {
  // The show's body ends where its header says: bytes after it are the
  // block's, under its CRC, and reach past 64 KB.
  std::vector<CFrame> frames;
  auto show = Packed("--effect 1", &frames);
  show.resize(100000, 0x55);
  const board::Board& mega = *board::FindBoard("mega");
  const Sign sign;
  auto image = board::BoardImage(mega, board::SignSettings{}, show);
  ASSERT_GT(image.size(), 0x10000u);
  EXPECT_TRUE(ShowsOnTime(Run(PlayerElf("mega"), Load("mega", "B0", image, sign), Seconds(frames)),
                          Schedule(frames, sign, 2), kToleranceUs));
  image[0x18000] ^= 0x80;
  const std::vector<Shown> shown = Run(PlayerElf("mega"), Load("mega", "B0", image, sign), 1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].leds[5], 0x80 | 0x02 | 0x20) << "the error pattern, 7";
}

// A picture whose column `x` is lit from top to bottom.
Frame Bar(int x) {
  Frame f{};
  f[static_cast<std::size_t>(x)] = 0x7F;
  return f;
}

// The picture the show has up `us` after its first one.
Leds DueAt(const std::vector<Due>& due, long long us) {
  Leds leds = due[1].leds;
  for (std::size_t i = 1; i < due.size() && due[i].ms * 1000 <= us; ++i) leds = due[i].leds;
  return leds;
}

TEST_F(BoardPlayer, ShowsTheSerialPicturesWhileTheyComeThenTheShowGoesOn) {
  std::vector<CFrame> frames;
  const auto show = Packed("--effect 1", &frames);
  const Sign sign;
  const std::string chain =
      Load("uno", "B2", board::BoardImage(*board::FindBoard("uno"), board::SignSettings{}, show), sign);
  const std::vector<Sent> sent = {{1000000, SerialFrame(Bar(50))}, {1500000, SerialFrame(Bar(60))}};
  const std::vector<Shown> shown = Feed(PlayerElf("uno"), sent, 7, chain);
  const std::vector<Due> due = Schedule(frames, sign, frames.size());
  ASSERT_GE(shown.size(), 2u);
  const long long t0 = shown[1].us - due[1].ms * 1000;  // when the show started
  const long long back = 1500000 + kFrameUs + 3000000;
  bool sawBars = false, sawShowAgain = false;
  for (std::size_t k = 1; k < shown.size(); ++k) {
    const Shown& s = shown[k];
    if (s.us < 1000000 + kFrameUs) {
      EXPECT_EQ(s.leds, DueAt(due, s.us - t0 + 500)) << "before the frames, at " << s.us;
    } else if (s.us < back - kAtOnceUs) {
      const bool first = s.us < 1500000 + kFrameUs;
      EXPECT_EQ(s.leds, OnTheSign(Bar(first ? 50 : 60), sign)) << "while the frames come, at " << s.us;
      EXPECT_LE(s.doneUs - ((first ? 1000000 : 1500000) + kFrameUs), kAtOnceUs);
      sawBars = true;
    } else {
      // The show's own picture of the moment, on its own clock.
      EXPECT_EQ(s.leds, DueAt(due, s.us - t0 + 500)) << "after, at " << s.us;
      if (!sawShowAgain) {
        EXPECT_NEAR(s.us, back, kAtOnceUs);
      }
      sawShowAgain = true;
    }
  }
  EXPECT_TRUE(sawBars);
  EXPECT_TRUE(sawShowAgain);
}

}  // namespace
}  // namespace runline::testing
