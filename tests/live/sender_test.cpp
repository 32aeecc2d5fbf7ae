// The sender on its own thread, to receivers on the loopback interface:
// pictures go out as they come and again while they stand, E1.31 closes its
// stream, and a controller that is not there is reported once, never waited for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/live_options.h"
#include "live/output.h"
#include "support/led_receivers.h"
#include "support/live_sender.h"

namespace {

namespace fs = std::filesystem;
using namespace runline::live;
using namespace std::chrono_literals;
using runline::Frame;
using runline::testing::CapturedDatagram;
using runline::testing::ClosedPort;
using runline::testing::DdpDecoder;
using runline::testing::DecodedPicture;
using runline::testing::DecodePictures;
using runline::testing::E131Decoder;
using runline::testing::UdpCapture;
using runline::testing::WalkStrip;
using Clock = std::chrono::steady_clock;

fs::path ConfigDir() { return fs::temp_directory_path() / ("runline-sender-" + std::to_string(getpid())); }

// A sender with its own config folder, so it can always keep its CID.
std::unique_ptr<LiveSender> SenderTo(const std::string& url) {
  std::string warning;
  auto sender = runline::testing::SenderTo(url, &warning, ConfigDir() / "runline");
  EXPECT_EQ(warning, "");
  return sender;
}

Frame FrameOf(std::uint8_t byte) {
  Frame f{};
  f.fill(byte);
  return f;
}

struct Arrival {
  double ms;  // after the first
  Frame frame;
};

template <typename Decoder>
std::vector<Arrival> Decode(const std::vector<CapturedDatagram>& got, Decoder& decoder) {
  std::vector<Arrival> pictures;
  for (const DecodedPicture& p : DecodePictures(got, decoder, WalkStrip({}), {255, 0, 0})) {
    EXPECT_TRUE(p.fault.empty()) << p.fault;
    pictures.push_back({p.picture.t, p.picture.frame});
  }
  EXPECT_TRUE(decoder.Faults().empty()) << decoder.Faults().front();
  return pictures;
}

TEST(LiveSender, SendsAPictureAtOnceAndAgainWhileItStands) {
  UdpCapture capture;
  auto sender = SenderTo("ddp://127.0.0.1:" + std::to_string(capture.Port()));
  const auto start = Clock::now();
  sender->Show(FrameOf(0x01));
  std::this_thread::sleep_until(start + 1150ms);
  sender->Show(FrameOf(0x02));
  std::this_thread::sleep_until(start + 1200ms);
  sender->Stop();
  DdpDecoder ddp(672 * 3);
  const std::vector<Arrival> pictures = Decode(capture.Stop(), ddp);
  // At once, 100 and 200 ms later, then every 800 ms; the next picture at once.
  const double expected[] = {0, 100, 200, 1000, 1150};
  ASSERT_EQ(pictures.size(), std::size(expected));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_NEAR(pictures[i].ms, expected[i], 60) << "picture " << i;
    EXPECT_EQ(pictures[i].frame, FrameOf(i < 4 ? 0x01 : 0x02)) << "picture " << i;
  }
}

// Pictures handed over faster than they can go all go, in order; only a
// backlog longer than kBacklog loses its oldest.
TEST(LiveSender, PicturesInABurstAllGoOutInOrder) {
  UdpCapture capture;
  auto sender = SenderTo("ddp://127.0.0.1:" + std::to_string(capture.Port()));
  for (std::uint8_t i = 1; i <= 5; ++i) sender->Show(FrameOf(i));
  std::this_thread::sleep_for(20ms);
  for (std::uint8_t i = 11; i <= 11 + 3 * LiveSender::kBacklog; ++i) sender->Show(FrameOf(i));
  std::this_thread::sleep_for(20ms);
  sender->Stop();
  DdpDecoder ddp(672 * 3);
  std::vector<std::uint8_t> order;
  for (const Arrival& a : Decode(capture.Stop(), ddp)) {
    if (order.empty() || order.back() != a.frame[0]) order.push_back(a.frame[0]);
  }
  ASSERT_GE(order.size(), 5 + LiveSender::kBacklog);
  EXPECT_EQ(std::vector<std::uint8_t>(order.begin(), order.begin() + 5),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.back(), 11 + 3 * LiveSender::kBacklog);
}

TEST(LiveSender, E131EndsItsStreamWithThreeTerminatedPacketsPerUniverse) {
  UdpCapture capture;
  auto sender = SenderTo("e131://127.0.0.1:" + std::to_string(capture.Port()) + "?universe=20");
  sender->Show(FrameOf(0x7F));
  std::this_thread::sleep_for(20ms);
  sender->Stop();
  sender->Stop();  // once is enough
  E131Decoder e131(20, 672 * 3);
  const std::vector<Arrival> pictures = Decode(capture.Stop(), e131);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].frame, FrameOf(0x7F));
  EXPECT_EQ(e131.Terminations(), std::vector<int>(4, 3));
  // The terminated packets still carry the last picture.
  std::vector<std::uint8_t> lit(672 * 3, 0);
  for (std::size_t k = 0; k < 672; ++k) lit[3 * k] = 255;
  EXPECT_EQ(e131.Pixels(), lit);
  EXPECT_EQ(e131.SourceName(), "runline");
  fs::remove_all(ConfigDir());
}

TEST(LiveSender, AnAbsentControllerIsReportedOnceAndNeverWaitedFor) {
  auto sender = SenderTo("ddp://127.0.0.1:" + std::to_string(ClosedPort()));
  std::atomic<int> reports{0};
  std::string first;
  sender->onFirstFailure = [&](const std::string& line) {
    if (reports++ == 0) first = line;
  };
  Clock::duration longest{};
  for (int i = 0; i < 50; ++i) {
    const auto before = Clock::now();
    sender->Show(FrameOf(static_cast<std::uint8_t>(i)));
    longest = std::max(longest, Clock::now() - before);
    std::this_thread::sleep_for(4ms);
  }
  sender->Stop();
  EXPECT_EQ(reports, 1);
  EXPECT_NE(first.find("Connection refused"), std::string::npos) << first;
  EXPECT_LT(longest, 5ms);
  const std::vector<std::string> report = sender->output().FailureReport();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find("packets not sent: Connection refused"), std::string::npos) << report[0];
}

}  // namespace
