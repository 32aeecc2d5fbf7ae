// runline --send: the window, offscreen, mirrors its sign to a DDP receiver
// on the loopback interface while a test presses "Пуск"; the controller gets
// the exporter's pictures at the exporter's times. A controller that is not
// there, or a board unplugged, shows in the title bar once and the show
// goes on.
#include "window/live_mirror.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/captions.h"
#include "cli/live_options.h"
#include "support/command.h"
#include "support/led_receivers.h"
#include "support/live_sender.h"
#include "support/serial_receiver.h"

namespace runline {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(LiveMirror, TheControllerShowsTheWindowsPicturesAsItPlays) {
  UdpCapture capture;
  TForm1 form;
  form.show();
  QApplication::processEvents();
  Clock::time_point pressed;
  {
    LiveMirror mirror(form, SenderTo("ddp://127.0.0.1:" + std::to_string(capture.Port())));
    RunFor(50);
    pressed = Clock::now();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    RunFor(4000);
  }
  const std::vector<CapturedDatagram> got = capture.Stop();

  // What came after the press, in ms from it.
  DdpDecoder ddp(672 * 3);
  std::vector<TimedPicture> received;
  for (const DecodedPicture& p : DecodePictures(got, ddp, WalkStrip({}), {255, 0, 0}, pressed)) {
    ASSERT_TRUE(p.fault.empty()) << p.fault;
    if (p.picture.t >= 0) received.push_back(p.picture);
  }
  EXPECT_TRUE(ddp.Faults().empty()) << ddp.Faults().front();

  // The dark sign the press draws, then the trace's pictures.
  std::vector<TimedPicture> expected{TimedPicture{}};
  for (const TimedPicture& p : TraceChanges(RunCommand(RUNLINE_EXPORT_BIN).out)) expected.push_back(p);
  const std::string difference = ComparePictures(Changes(received), Changes(expected), 100, 3800);
  EXPECT_EQ(difference, "");
}

// The same over a board's serial port: a pseudo-terminal of the test's,
// read by the tests' own decoder of the serial protocol.
TEST(LiveMirror, ABoardOnASerialPortShowsTheWindowsPicturesAsItPlays) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("runline-send-serial-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  PtyCapture board(dir);
  TForm1 form;
  form.show();
  QApplication::processEvents();
  Clock::time_point pressed;
  {
    LiveMirror mirror(form, SenderTo("serial://" + board.Path().string()));
    RunFor(50);
    pressed = Clock::now();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    RunFor(4000);
  }
  EXPECT_TRUE(board.IsRawAt(115200));
  SerialDecoder decoder;
  std::vector<TimedPicture> received;
  for (const TimedPicture& p : decoder.Take(board.Stop(), pressed)) {
    if (p.t >= 0) received.push_back(p);
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(decoder.SkippedBytes(), 0u);
  std::vector<TimedPicture> expected{TimedPicture{}};
  for (const TimedPicture& p : TraceChanges(RunCommand(RUNLINE_EXPORT_BIN).out)) expected.push_back(p);
  EXPECT_EQ(ComparePictures(Changes(received), Changes(expected), 100, 3800), "");
}

TEST(LiveMirror, AFailureShowsOnceInTheTitleAndTheShowGoesOn) {
  TForm1 form;
  form.show();
  const std::string url = "ddp://127.0.0.1:" + std::to_string(ClosedPort());
  LiveMirror mirror(form, SenderTo(url));
  form.Button2Click();
  RunFor(600);
  const QString title = form.windowTitle();
  EXPECT_TRUE(title.startsWith(QString::fromUtf8(kCaption.data(), static_cast<qsizetype>(kCaption.size()))))
      << title.toStdString();
  EXPECT_TRUE(title.contains(QString::fromStdString(url + ": в соединении отказано"))) << title.toStdString();
  EXPECT_EQ(form.errorBox(), nullptr);
  // Paused, the title keeps the note after the pause suffix's place.
  form.TogglePause();
  EXPECT_TRUE(form.windowTitle().contains("пауза")) << form.windowTitle().toStdString();
  EXPECT_TRUE(form.windowTitle().contains(QString::fromUtf8("в соединении отказано")))
      << form.windowTitle().toStdString();
  form.TogglePause();
  const std::uint64_t pictures = form.player().PictureCount();
  RunFor(200);
  EXPECT_GT(form.player().PictureCount(), pictures);
}

// A board unplugged while the window plays: its note in the title says so
// once, and the window goes on.
TEST(LiveMirror, ABoardUnpluggedShowsOnceInTheTitle) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("runline-send-unplugged-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  PtyCapture board(dir);
  const std::string url = "serial://" + board.Path().string();
  TForm1 form;
  form.show();
  LiveMirror mirror(form, SenderTo(url));
  form.Button2Click();
  RunFor(300);
  board.Unplug();
  RunFor(1200);
  const QString title = form.windowTitle();
  EXPECT_TRUE(
      title.contains(QString::fromStdString("'" + url + "': пропал (отключён?): ошибка ввода-вывода")))
      << title.toStdString();
  EXPECT_EQ(title.count(QString::fromUtf8("пропал")), 1) << title.toStdString();
  const std::uint64_t pictures = form.player().PictureCount();
  RunFor(200);
  EXPECT_GT(form.player().PictureCount(), pictures);
  std::filesystem::remove_all(dir);
}

// runline --send as a person starts it: the dark sign goes out and stands,
// and SIGTERM (or Ctrl+C) closes the window and the E1.31 stream with it.
TEST(LiveMirror, RunlineSendEndsItsStreamOnSigterm) {
  UdpCapture capture;
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("runline-send-" + std::to_string(getpid()));
  const pid_t pid = fork();
  ASSERT_GT(pid, -1) << "fork failed";  // kill(-1) would reach every process
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string url = "e131://127.0.0.1:" + std::to_string(capture.Port()) + "?universe=9";
    execl(RUNLINE_WINDOW_BIN, RUNLINE_WINDOW_BIN, "--send", url.c_str(), "--rows", "8",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until the window is up and its sign has gone out, then a little longer.
  for (int i = 0; i < 100 && capture.Count() == 0; ++i) RunFor(50);
  RunFor(300);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(config);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  E131Decoder e131(9, 768 * 3);
  const auto walk = WalkStrip({.rows = 8});
  int pictures = 0;
  for (const DecodedPicture& p : DecodePictures(capture.Stop(), e131, walk, {255, 0, 0})) {
    ++pictures;
    EXPECT_TRUE(p.fault.empty()) << p.fault;
    EXPECT_EQ(p.picture.frame, Frame{});
  }
  EXPECT_GE(pictures, 3);  // at once, then 100 and 200 ms later
  EXPECT_TRUE(e131.Faults().empty()) << e131.Faults().front();
  EXPECT_EQ(e131.Terminations(), std::vector<int>(5, 3));
}

// runline --send takes the controller's matrix, light and channels as
// runline-export does: the dark sign goes out as a 32 x 8 RGBW matrix of two
// panels on Art-Net universes 3 to 5 from channel 200; a sign the matrix
// cannot show is refused with one line before the window opens.
TEST(LiveMirror, RunlineSendTakesTheMatrixLightAndChannelOptions) {
  UdpCapture capture;
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("runline-send-matrix-" + std::to_string(getpid()));
  const std::string url = "artnet://127.0.0.1:" + std::to_string(capture.Port()) + "?universe=3";
  const std::string refused = "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + config.string() + " " +
                              RUNLINE_WINDOW_BIN + " --send " + url + " --matrix 32x8 --offset 40,0";
  const CommandResult r = RunCommand(refused, config.string() + "-stderr.txt");
  std::filesystem::remove(config.string() + "-stderr.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no pixel on the matrix"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(capture.Count(), 0u);

  const pid_t pid = fork();
  ASSERT_GT(pid, -1) << "fork failed";  // kill(-1) would reach every process
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    execl(RUNLINE_WINDOW_BIN, RUNLINE_WINDOW_BIN, "--send", url.c_str(), "--matrix", "32x8", "--panel",
          "16x8", "--layout", "columns", "--serpentine", "--window", "left", "--rgbw", "--start-channel",
          "200", "--universe-size", "512", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100 && capture.Count() == 0; ++i) RunFor(50);
  RunFor(300);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(config);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // 256 pixels of 4 bytes: channels 200-512, then 512 and 199.
  const MatrixReader read({.width = 32,
                           .height = 8,
                           .panelWidth = 16,
                           .panelHeight = 8,
                           .inPanel = {.columns = true, .serpentine = true}},
                          {.bytes = {255, 0, 0, 0}});
  ArtNetDecoder artnet(3, read.Bytes(), {.startChannel = 200, .universeSize = 512, .bytesPerPixel = 4});
  int pictures = 0;
  for (const DecodedPicture& p : ReadPictures(capture.Stop(), artnet, std::cref(read))) {
    ++pictures;
    EXPECT_TRUE(p.fault.empty()) << p.fault;
    EXPECT_EQ(p.picture.frame, Frame{});
  }
  EXPECT_GE(pictures, 3);  // at once, then 100 and 200 ms later
  EXPECT_TRUE(artnet.Faults().empty()) << artnet.Faults().front();
}

}  // namespace
}  // namespace runline

int main(int argc, char** argv) {
  // Widgets need a platform even where there is no display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
