// serial://: runline-export --live writes its pictures to a pseudo-terminal
// the test opens, as to a board's USB port; the bytes, read by the tests'
// own decoder written from docs/serial-protocol.md, are the trace's
// pictures at their moments, and the terminal is given back as it was. A
// port that is not there, is no terminal or is another sender's is refused
// before anything is sent; one unplugged mid-show ends the show at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>

#include "support/command.h"
#include "support/serial_receiver.h"

namespace {

namespace fs = std::filesystem;
using namespace runline::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kToleranceMs = 100;

class SerialLive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-serial-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  CommandResult Run(const std::string& args) const {
    return RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args, dir_ / "stderr.txt");
  }
  fs::path dir_;
};

std::vector<TimedPicture> Trace(const std::string& args) {
  return TraceChanges(RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args).out);
}

// A new picture as the test read it: `t` in ms after the first frame came.
// `held`: the read that brought it brought other frames too, so they had
// waited for the test's own reader, which a busy machine kept from reading;
// its time says when the test got to them, not when the sender wrote them.
struct Arrival {
  TimedPicture picture;
  bool held = false;
};

// The pictures in the bytes that came, each once (a picture sent again, as a
// standing one is, is left out).
std::vector<Arrival> Arrivals(const std::vector<CapturedDatagram>& got, SerialDecoder& decoder) {
  std::vector<Arrival> arrivals;
  for (const CapturedDatagram& read : got) {
    const std::vector<TimedPicture> pictures = decoder.Take({read}, got.front().at);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      if (!arrivals.empty() && arrivals.back().picture.frame == pictures[i].frame) continue;
      arrivals.push_back({pictures[i], pictures.size() > 1});
    }
  }
  return arrivals;
}

// The pictures received against the trace's, in order, timed on the
// sender's own clock: it writes no picture before its moment and the test
// reads none before it is written, so the picture that came soonest after
// its moment (the first frame, unless the test was slow to read it) shows
// where that clock started. Each picture then comes within kToleranceMs of
// its moment, but for one the test's reader held (a sender that falls
// behind is late, whoever's the fault). Where the line cannot carry every
// picture (`standsMs` given), one is left out only if it stood less than
// that. Empty when they agree.
std::string OnTheSendersClock(const std::vector<Arrival>& received, const std::vector<TimedPicture>& expected,
                              std::optional<double> standsMs = std::nullopt) {
  if (received.empty() || expected.empty()) return "no pictures";
  std::vector<std::size_t> match;  // each received picture's place among the expected
  for (std::size_t e = 0; const Arrival& r : received) {
    const std::size_t from = e;
    while (e < expected.size() && expected[e].frame != r.picture.frame) ++e;
    if (e == expected.size())
      return "a picture at " + std::to_string(r.picture.t) + " ms is not among the expected, in order";
    for (std::size_t skipped = from; skipped < e; ++skipped) {
      const double stood = expected[skipped + 1].t - expected[skipped].t;
      if (!standsMs || stood >= *standsMs) {
        return "the picture of " + std::to_string(expected[skipped].t) + " ms, which stood " +
               std::to_string(stood) + " ms, was left out";
      }
    }
    match.push_back(e++);
  }
  const auto moment = [&](std::size_t i) { return expected[match[i]].t - expected.front().t; };
  double origin = received.front().picture.t - moment(0);
  for (std::size_t i = 0; i < received.size(); ++i)
    origin = std::min(origin, received[i].picture.t - moment(i));
  for (std::size_t i = 0; i < received.size(); ++i) {
    const double late = received[i].picture.t - origin - moment(i);
    if (late > kToleranceMs && !received[i].held) {
      return "the picture of " + std::to_string(expected[match[i]].t) + " ms came " + std::to_string(late) +
             " ms late on the sender's clock";
    }
  }
  if (match.back() != expected.size() - 1) return "the last picture is not the show's";
  return "";
}

TEST_F(SerialLive, EveryPictureOfTheTraceComesInAFrameAtItsMoment) {
  PtyCapture board(dir_);
  const CommandResult r = Run("--live serial://" + board.Path().string() + " --effect 2-3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(board.IsRawAt(115200));
  EXPECT_TRUE(board.IsAsBefore());
  SerialDecoder decoder;
  EXPECT_EQ(OnTheSendersClock(Arrivals(board.Stop(), decoder), Trace("--effect 2-3")), "");
  EXPECT_EQ(decoder.SkippedBytes(), 0u);
}

// Effect 9's letters travel a column every 5 ms, faster than frames of 8.8
// ms at 115 200 baud: the newest picture goes whenever the line is free,
// so nothing comes late and whatever stands for two frames' time comes.
// At 250 000 baud (a rate the terminal has no name for) a frame takes 4.04
// ms, within the shortest picture, but with no time to spare for a busy
// machine: there too whatever stands for two frames' time comes. At
// 2 000 000 baud every picture fits.
TEST_F(SerialLive, ALineTooSlowForEveryPictureCarriesTheNewestOnTime) {
  const std::vector<TimedPicture> expected = Trace("--effect 9");
  for (const int baud : {115200, 250000, 2000000}) {
    PtyCapture board(dir_);
    const CommandResult r =
        Run("--live 'serial://" + board.Path().string() + "?baud=" + std::to_string(baud) + "' --effect 9");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    SerialDecoder decoder;
    const std::vector<Arrival> got = Arrivals(board.Stop(), decoder);
    if (baud == 2000000) {
      EXPECT_EQ(OnTheSendersClock(got, expected), "");
    } else if (baud == 250000) {
      EXPECT_EQ(OnTheSendersClock(got, expected, 2 * 4.04), "");
    } else {
      EXPECT_EQ(OnTheSendersClock(got, expected, 2 * 8.77), "");
      EXPECT_LT(got.size(), expected.size());
    }
  }
}

// At 57 600 baud a frame takes 17.5 ms, longer than the running line's
// 10 ms pictures.
TEST_F(SerialLive, AShowFileOnASlowerLine) {
  std::ofstream(dir_ / "show.txt") << "11 OK\n";
  PtyCapture board(dir_);
  const std::string show = (dir_ / "show.txt").string();
  const CommandResult r = Run("--live 'serial://" + board.Path().string() + "?baud=57600' --show " + show);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(board.IsRawAt(57600));
  SerialDecoder decoder;
  EXPECT_EQ(OnTheSendersClock(Arrivals(board.Stop(), decoder), Trace("--show " + show), 2 * 17.54), "");
}

TEST_F(SerialLive, APortThatIsNotThereOrNoTerminalIsRefusedInOneLine) {
  std::ofstream(dir_ / "notes.txt") << "keep me\n";
  const std::pair<std::string, std::string> cases[] = {
      {(dir_ / "ttyNONE").string(), "no such device"},
      {(dir_ / "notes.txt").string(), "not a serial port"},
      {dir_.string(), "not a serial port"},
  };
  for (const auto& [path, why] : cases) {
    const CommandResult r = Run("--live serial://" + path + " --effect 1");
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(Contents(dir_ / "notes.txt"), "keep me\n");
  const CommandResult layout = Run("--live serial://" + (dir_ / "x").string() + " --matrix 32x8");
  EXPECT_EQ(layout.status, 2);
  EXPECT_NE(layout.err.find("--matrix lays out a pixel controller"), std::string::npos) << layout.err;
}

// Two senders on one board would mix their frames: the second is refused.
TEST_F(SerialLive, APortAnotherSenderHoldsIsRefused) {
  PtyCapture board(dir_);
  const std::string url = "serial://" + board.Path().string();
  const pid_t first = ::fork();
  if (first < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (first == 0) {
    const std::string args = RUNLINE_EXPORT_BIN + std::string(" --live ") + url + " --effect 2 2>/dev/null";
    ::execl("/bin/sh", "sh", "-c", args.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto giveUp = Clock::now() + 10s;
  while (board.Bytes() == 0 && Clock::now() < giveUp) std::this_thread::sleep_for(2ms);
  const CommandResult second = Run("--live " + url + " --effect 1");
  ::kill(first, SIGTERM);
  ::waitpid(first, nullptr, 0);
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "runline-export: '" + board.Path().string() + "' is in use by another program\n");
}

// Unplugged mid-show, even one that would play again and again, the board
// is reported once and the exporter ends at once, its frames counted.
TEST_F(SerialLive, ABoardUnpluggedMidShowEndsTheShowAtOnce) {
  auto board = std::make_unique<PtyCapture>(dir_);
  const std::string path = board->Path().string();
  const std::string args = RUNLINE_EXPORT_BIN + std::string(" --live serial://") + path + " --loop 2>" +
                           (dir_ / "err.txt").string();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", args.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto giveUp = Clock::now() + 10s;
  while (board->Bytes() == 0 && Clock::now() < giveUp) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(500ms);
  board.reset();  // the far end goes: the sender's writes fail
  // A picture stands at most 800 ms before it is sent again: the failure
  // comes within that; the show would otherwise never end.
  const auto unplugged = Clock::now();
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - unplugged < 5s)
    std::this_thread::sleep_for(5ms);
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "still playing 5 s after the board was unplugged";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = Contents(dir_ / "err.txt");
  const std::string where = "runline-export: 'serial://" + path + "': ";
  EXPECT_EQ(err.rfind(where + "gone (unplugged?): Input/output error\n" + where, 0), 0u) << err;
  EXPECT_NE(err.find(" frames not sent: Input/output error\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

}  // namespace
