// The uploader without a port: what it asks a host to do, told only the
// time (the bootloaders themselves answer in the firmware tests, on
// board_sim).
#include "board/uploader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runline::board {
namespace {

using Kind = Action::Kind;

// The host's steps until the uploader ends or `limit` steps, nothing ever
// arriving; each wait lasts until its end.
std::vector<Action> Silence(Uploader& u, std::size_t limit = 1000) {
  // The clock starts at 1000 ms and jumps to the end of each wait, so each untilMs is an exact
  // offset from 1000; nothing is ever delivered, so the uploader only meets silence.
  std::vector<Action> steps;
  std::int64_t now = 1000;
  while (steps.size() < limit) {
    const Action& a = u.Next(now);
    steps.push_back(a);
    // A Done or Failed action is the last one kept; the limit caps the steps otherwise, as the
    // first test takes only 8.
    if (a.kind == Kind::kDone || a.kind == Kind::kFailed) break;
    if (a.kind == Kind::kWait) now = a.untilMs;
  }
  return steps;
}

TEST(UploaderTest, ResetsTheBoardAsItsAutoResetExpectsThenAsksForSync) {
  // 300 bytes round up to whole 128-byte pages: 3 × 128 = 384 bytes in progress.
  const std::vector<std::uint8_t> image(300, 0x11);
  Uploader u(*FindBoard("uno"), image);
  // The Uno's auto-reset: 115200 baud, DTR and RTS dropped for 250 ms, raised for 50 ms, input
  // discarded, then the sync bytes 0x30 0x20 sent and a wait.
  const std::vector<Action> steps = Silence(u, 8);
  const std::vector<Kind> kinds = {Kind::kSetBaud, Kind::kSetLines,     Kind::kWait, Kind::kSetLines,
                                   Kind::kWait,    Kind::kDiscardInput, Kind::kSend, Kind::kWait};
  ASSERT_EQ(steps.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(steps[i].kind, kinds[i]) << i;
  EXPECT_EQ(steps[0].baud, 115200);
  EXPECT_FALSE(steps[1].dtr || steps[1].rts);
  EXPECT_EQ(steps[2].untilMs, 1000 + 250);
  EXPECT_TRUE(steps[3].dtr && steps[3].rts);
  EXPECT_EQ(steps[4].untilMs, 1000 + 250 + 50);
  EXPECT_EQ(steps[6].bytes, (std::vector<std::uint8_t>{0x30, 0x20}));
  EXPECT_EQ(u.progress().phase, Phase::kConnecting);
  EXPECT_EQ(u.progress().bytesTotal, 384u);  // three whole pages
}

// With silence at every rate, the Nano's two rates are tried in order and the final failure names
// both.
TEST(UploaderTest, TriesEachRateOfTheBoardThenSaysWhichWereTried) {
  const std::vector<std::uint8_t> image(10, 0);
  Uploader u(*FindBoard("nano"), image);
  const std::vector<Action> steps = Silence(u);
  std::vector<int> bauds;
  for (const Action& a : steps) {
    if (a.kind == Kind::kSetBaud) bauds.push_back(a.baud);
  }
  EXPECT_EQ(bauds, (std::vector<int>{115200, 57600}));
  ASSERT_EQ(steps.back().kind, Kind::kFailed);
  EXPECT_EQ(steps.back().message,
            "No bootloader answered at 115 200 and 57 600 baud: is another program using the port? is it the "
            "right board?");
  EXPECT_EQ(u.progress().phase, Phase::kFailed);
}

TEST(UploaderTest, RefusesAnImageTheBoardHasNoRoomFor) {
  // 0x7E00 is 32256, the Uno's room, so one byte over is refused as the very first action, before
  // any port step.
  const std::vector<std::uint8_t> image(0x7E00 + 1, 0);
  Uploader u(*FindBoard("uno"), image);
  const std::vector<Action> steps = Silence(u);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].message, "The image takes 32257 bytes; the Arduino Uno has room for 32256.");
}

// The Leonardo is opened at 1200 baud and DTR is dropped, then the port is reopened and its input
// discarded.
TEST(UploaderTest, TheLeonardoIsTouchedAt1200BaudAndItsBootloadersPortOpened) {
  const std::vector<std::uint8_t> image(10, 0);
  Uploader u(*FindBoard("leonardo"), image);
  const std::vector<Action> steps = Silence(u, 6);
  EXPECT_EQ(steps[0].kind, Kind::kSetBaud);
  EXPECT_EQ(steps[0].baud, 1200);
  EXPECT_EQ(steps[2].kind, Kind::kSetLines);
  EXPECT_FALSE(steps[2].dtr);
  EXPECT_EQ(steps[4].kind, Kind::kReopen);
  EXPECT_EQ(steps[5].kind, Kind::kDiscardInput);
}

TEST(UploaderTest, ACancelEndsAtTheNextStep) {
  const std::vector<std::uint8_t> image(10, 0);
  Uploader u(*FindBoard("mega"), image);
  // A cancel after the first step is honoured by the next call to Next, which fails with the
  // cancel message.
  u.Next(0);
  u.Cancel();
  const Action& a = u.Next(1);
  EXPECT_EQ(a.kind, Kind::kFailed);
  EXPECT_EQ(a.message, "Cancelled: the board waits in its bootloader, and the next write goes ahead.");
}

}  // namespace
}  // namespace runline::board
