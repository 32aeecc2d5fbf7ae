// runline-export --live as a person runs it, against receivers on the
// loopback interface written from the protocols' documents: every picture of
// the exporter's trace, at its time, in either protocol and every layout;
// the refusals before anything is sent; a controller that is not there; the
// end of the stream on Ctrl+C; multicast inside a network of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "live/cid.h"
#include "support/command.h"
#include "support/led_receivers.h"

namespace {

namespace fs = std::filesystem;
using namespace runline::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each picture within 0.1 s of its moment, on a machine that may be busy with
// other work; the live benchmark measures the real lateness.
constexpr double kToleranceMs = 100;

// A folder for the run's config (the E1.31 CID) and its stderr.
class LiveExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-live-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The exporter's command line, its config folder inside the test's.
  std::string Command(const std::string& args) const {
    return "XDG_CONFIG_HOME=" + dir_.string() + " " + RUNLINE_EXPORT_BIN + " " + args;
  }
  CommandResult Run(const std::string& args, const std::string& name = "stderr") const {
    return RunCommand(Command(args), dir_ / (name + ".txt"));
  }
  fs::path dir_;
};

std::vector<TimedPicture> Trace(const std::string& args) {
  return TraceChanges(RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args).out);
}

struct Decoded {
  std::vector<TimedPicture> pictures;  // as they came, the first at `start` ms
  std::vector<std::string> faults;
  std::vector<int> terminations;  // E1.31
  std::string sourceName;
  std::vector<std::uint8_t> cid;
};

// The pictures in the datagrams, the first at `start` ms (its time in the show).
Decoded Decode(const std::vector<CapturedDatagram>& got, bool e131, const StripWiring& wiring,
               std::array<std::uint8_t, 3> lit, double start, int firstUniverse = 1) {
  Decoded out;
  const auto walk = WalkStrip(wiring);
  DdpDecoder ddp(walk.size() * 3);
  E131Decoder sacn(firstUniverse, walk.size() * 3);
  for (const DecodedPicture& p :
       e131 ? DecodePictures(got, sacn, walk, lit) : DecodePictures(got, ddp, walk, lit)) {
    if (!p.fault.empty()) out.faults.push_back(p.fault);
    out.pictures.push_back({start + p.picture.t, p.picture.frame});
  }
  const auto& faults = e131 ? sacn.Faults() : ddp.Faults();
  out.faults.insert(out.faults.end(), faults.begin(), faults.end());
  out.terminations = sacn.Terminations();
  out.sourceName = sacn.SourceName();
  out.cid = sacn.Cid();
  return out;
}

std::string First(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.front(); }

TEST_F(LiveExport, DdpCarriesEveryPictureOfEffectsTwoAndThreeAtItsMoment) {
  UdpCapture capture;
  const auto before = Clock::now();
  const CommandResult r = Run("--live ddp://127.0.0.1:" + std::to_string(capture.Port()) + " --effect 2-3");
  const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
  const std::vector<TimedPicture> expected = Trace("--effect 2-3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Decoded got = Decode(capture.Stop(), false, {}, {255, 0, 0}, expected.front().t);
  EXPECT_TRUE(got.faults.empty()) << First(got.faults);
  EXPECT_EQ(ComparePictures(Changes(got.pictures), expected, kToleranceMs), "");
  // It ends when effect 4 would begin: 3500 to 16280 ms of the show.
  EXPECT_NEAR(seconds, 12.78, 0.5);
}

// A show file plays live as its trace says, item after item.
TEST_F(LiveExport, AShowFilePlaysItsItemsAtTheirMoments) {
  std::ofstream(dir_ / "show.txt") << "2\n11 OK\n";
  const std::string show = "--show " + (dir_ / "show.txt").string();
  UdpCapture capture;
  const CommandResult r = Run("--live ddp://127.0.0.1:" + std::to_string(capture.Port()) + " " + show);
  const std::vector<TimedPicture> expected = Trace(show);
  ASSERT_EQ(r.status, 0) << r.err;
  const Decoded got = Decode(capture.Stop(), false, {}, {255, 0, 0}, 0);
  EXPECT_TRUE(got.faults.empty()) << First(got.faults);
  EXPECT_EQ(ComparePictures(Changes(got.pictures), expected, kToleranceMs), "");
}

TEST_F(LiveExport, E131CarriesEveryPictureOfEffectsTwoAndThreeAndEndsItsStream) {
  UdpCapture capture;
  const CommandResult r =
      Run("--live 'e131://127.0.0.1:" + std::to_string(capture.Port()) + "?universe=5' --effect 2-3");
  const std::vector<TimedPicture> expected = Trace("--effect 2-3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Decoded got = Decode(capture.Stop(), true, {}, {255, 0, 0}, expected.front().t, 5);
  EXPECT_TRUE(got.faults.empty()) << First(got.faults);
  EXPECT_EQ(ComparePictures(Changes(got.pictures), expected, kToleranceMs), "");
  EXPECT_EQ(got.terminations, std::vector<int>(4, 3));
  EXPECT_EQ(got.sourceName, "runline");
  // The CID is the one kept in the user's config folder.
  std::ifstream in(dir_ / "runline" / "e131-cid");
  std::string text;
  std::getline(in, text);
  runline::live::Cid kept{};
  ASSERT_TRUE(runline::live::ParseCid(text, kept)) << text;
  EXPECT_EQ(got.cid, std::vector<std::uint8_t>(kept.begin(), kept.end()));
}

struct LayoutCase {
  const char* args;
  bool e131;
  StripWiring wiring;
  std::array<std::uint8_t, 3> lit;
};

const LayoutCase kLayouts[] = {
    {"", false, {}, {255, 0, 0}},
    {"--serpentine", false, {.serpentine = true}, {255, 0, 0}},
    {"--origin top-right", false, {.fromRight = true}, {255, 0, 0}},
    {"--origin bottom-right --serpentine",
     false,
     {.serpentine = true, .fromRight = true, .fromBottom = true},
     {255, 0, 0}},
    {"--layout columns", false, {.columns = true}, {255, 0, 0}},
    {"--layout=columns --serpentine --origin=bottom-left",
     false,
     {.columns = true, .serpentine = true, .fromBottom = true},
     {255, 0, 0}},
    {"--rows 8 --layout columns --serpentine",
     false,
     {.columns = true, .serpentine = true, .rows = 8},
     {255, 0, 0}},
    {"--color 00ff80 --brightness 50", false, {}, {0, 128, 64}},
    {"--rows 8 --origin bottom-left --color FFFFFF", true, {.fromBottom = true, .rows = 8}, {255, 255, 255}},
};

// All cases at once, each to its own receiver: effect 11 lasts 2.5 s.
TEST_F(LiveExport, EveryLayoutPutsEachLedWhereTheWiringSays) {
  const std::vector<TimedPicture> expected = Trace("--effect 11");
  std::vector<std::unique_ptr<UdpCapture>> captures;
  std::vector<CommandResult> results(std::size(kLayouts));
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
    captures.push_back(std::make_unique<UdpCapture>());
    const std::string url = std::string(kLayouts[i].e131 ? "e131" : "ddp") +
                            "://127.0.0.1:" + std::to_string(captures.back()->Port());
    const std::string command = Command("--live " + url + " --effect 11 " + kLayouts[i].args);
    const fs::path err = dir_ / ("stderr" + std::to_string(i) + ".txt");
    runs.emplace_back([&results, i, command, err] { results[i] = RunCommand(command, err); });
  }
  for (std::thread& t : runs) t.join();
  for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
    const LayoutCase& c = kLayouts[i];
    EXPECT_EQ(results[i].status, 0) << c.args << ": " << results[i].err;
    const Decoded got = Decode(captures[i]->Stop(), c.e131, c.wiring, c.lit, expected.front().t);
    EXPECT_TRUE(got.faults.empty()) << c.args << ": " << First(got.faults);
    EXPECT_EQ(ComparePictures(Changes(got.pictures), expected, kToleranceMs), "") << c.args;
  }
}

TEST_F(LiveExport, BadInputIsRefusedWithOneLineBeforeAnythingIsSent) {
  UdpCapture capture;
  const std::string port = std::to_string(capture.Port());
  const std::pair<std::string, const char*> cases[] = {
      {"--live 127.0.0.1:" + port, "not a URL"},
      {"--live sacn://127.0.0.1:" + port, "unknown scheme 'sacn'"},
      {"--live 'e131://127.0.0.1:" + port + "?universe=0'", "not a universe from 1 to 63999"},
      {"--live 'e131://127.0.0.1:" + port + "?universe=64000'", "not a universe from 1 to 63999"},
      {"--live 'e131://127.0.0.1:" + port + "?universe=63997'", "takes 4 universes, 63997 to 64000"},
      {"--live ddp://127.0.0.1:" + port + " --layout diagonal", "not rows or columns"},
      {"--live ddp://127.0.0.1:" + port + " --origin centre", "not top-left"},
      {"--live ddp://127.0.0.1:" + port + " --rows 6", "not 7 or 8"},
      {"--live ddp://127.0.0.1:" + port + " --color red", "not a colour"},
      {"--live ddp://127.0.0.1:" + port + " --brightness 200", "0 to 100"},
      {"--live ddp://127.0.0.1:" + port + " -o show.trace", "-o writes a file"},
      {"--live ddp://127.0.0.1:" + port + " --format gif", "--format writes a file"},
      {"--live ddp://127.0.0.1:" + port + " --effect 2 --press-at 0,10", "leave out --press-at"},
      {"--serpentine", "--serpentine applies to --live only"},
      {"--loop", "--loop applies to --live only"},
  };
  for (const auto& [args, why] : cases) {
    const CommandResult r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << args << ": " << r.err;
  }
  EXPECT_EQ(capture.Stop().size(), 0u);
}

// Without a network a name cannot resolve, and nothing can leave the machine.
TEST_F(LiveExport, AHostThatDoesNotResolveIsRefused) {
  if (RunCommand("unshare -n true 2>/dev/null").status != 0) GTEST_SKIP() << "no network namespace here";
  const CommandResult r = RunCommand("XDG_CONFIG_HOME=" + dir_.string() + " unshare -n " +
                                         RUNLINE_EXPORT_BIN + " --live ddp://controller.invalid",
                                     dir_ / "e.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("controller.invalid does not resolve"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// A network that is down (here a namespace of its own, loopback down) is a
// dead link: said once, and even a show that would play for ever ends soon
// after, its packets counted.
TEST_F(LiveExport, ADeadNetworkEndsTheShowSoonAfter) {
  if (RunCommand("unshare -n true 2>/dev/null").status != 0) GTEST_SKIP() << "no network namespace here";
  const auto before = Clock::now();
  const CommandResult r = RunCommand("XDG_CONFIG_HOME=" + dir_.string() + " timeout 20 unshare -n " +
                                         RUNLINE_EXPORT_BIN + " --live ddp://127.0.0.1:4048 --loop",
                                     dir_ / "e.txt");
  const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_LT(seconds, 10);
  const std::string where = "runline-export: ddp://127.0.0.1:4048: ";
  EXPECT_EQ(r.err.rfind(where + "the network is down: Network is unreachable\n" + where, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" packets not sent: Network is unreachable\n"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

TEST_F(LiveExport, AnAbsentControllerDoesNotStopTheShowAndIsReportedAtTheEnd) {
  const auto before = Clock::now();
  const CommandResult r = Run("--live ddp://127.0.0.1:" + std::to_string(ClosedPort()) + " --effect 11");
  const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
  EXPECT_EQ(r.status, 1);
  EXPECT_NEAR(seconds, 2.47, 0.4);
  EXPECT_NE(r.err.find("packets not sent: Connection refused"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Starts the exporter with these arguments; its pid. A failed fork throws:
// the tests signal the pid they get, and kill(-1) would reach every process.
pid_t Start(const std::vector<std::string>& args, const fs::path& configHome) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(RUNLINE_EXPORT_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(RUNLINE_EXPORT_BIN, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Sleeps `d` from the stream's first datagram, not from the exporter's
// start: a loaded machine may take a while to start it (and to play the
// show up to an effect's moment), and the show's clock starts with its
// first picture.
void SleepFromTheFirstPicture(const UdpCapture& capture, std::chrono::milliseconds d) {
  const auto giveUp = Clock::now() + 10s;
  while (capture.Count() == 0 && Clock::now() < giveUp) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(d);
}

int ExitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ctrl+C or SIGTERM in the second round of a loop: both rounds came whole
// up to there, and the stream ends at once with its terminated packets.
TEST_F(LiveExport, ALoopPlaysAgainUntilCtrlCOrSigtermEndsTheStream) {
  const std::vector<TimedPicture> once = Trace("--effect 11");
  const double length = 2470;  // effect 11: 53895 to 56365 ms
  for (const int signal : {SIGINT, SIGTERM}) {
    UdpCapture capture;
    const pid_t pid = Start(
        {"--live", "e131://127.0.0.1:" + std::to_string(capture.Port()), "--effect", "11", "--loop"}, dir_);
    SleepFromTheFirstPicture(capture, 3300ms);
    const auto signalled = Clock::now();
    ::kill(pid, signal);
    EXPECT_EQ(ExitStatus(pid), 0) << "signal " << signal;
    EXPECT_LT(Clock::now() - signalled, 500ms);
    const Decoded got = Decode(capture.Stop(), true, {}, {255, 0, 0}, once.front().t);
    EXPECT_TRUE(got.faults.empty()) << First(got.faults);
    EXPECT_EQ(got.terminations, std::vector<int>(4, 3)) << "signal " << signal;
    // The effect twice: the second round starts where the first ended.
    std::vector<TimedPicture> twice = once;
    for (TimedPicture p : once) {
      p.t += length;
      if (twice.back().frame != p.frame) twice.push_back(p);
    }
    EXPECT_EQ(ComparePictures(Changes(got.pictures), twice, kToleranceMs, once.front().t + 3200), "");
  }
}

// A second press starts the show again, at its own moment; Ctrl+C ends it early.
TEST_F(LiveExport, APressStartsTheShowAgainAtItsMoment) {
  UdpCapture capture;
  const pid_t pid =
      Start({"--live", "ddp://127.0.0.1:" + std::to_string(capture.Port()), "--press-at", "0,1500"}, dir_);
  SleepFromTheFirstPicture(capture, 3000ms);
  ::kill(pid, SIGINT);
  EXPECT_EQ(ExitStatus(pid), 0);
  const Decoded got = Decode(capture.Stop(), false, {}, {255, 0, 0}, 0);
  EXPECT_TRUE(got.faults.empty()) << First(got.faults);
  // The trace's ticks, and the dark sign each press draws after a tick at its moment.
  std::vector<TimedPicture> expected{TimedPicture{}};
  for (const TimedPicture& p : Trace("--press-at 0,1500")) {
    if (expected.back().t <= 1500 && p.t > 1500) expected.push_back(TimedPicture{1500, {}});
    expected.push_back(p);
  }
  EXPECT_EQ(ComparePictures(Changes(got.pictures), Changes(expected), kToleranceMs, 2800), "");
}

// Brings the loopback interface of a fresh network namespace up.
bool LoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  ::close(fd);
  return ok;
}

// Multicast only ever goes to the loopback interface, and only inside a
// network namespace of the test's own, which has no other: a child process
// makes one, receives there and writes what it found to a pipe.
TEST_F(LiveExport, MulticastReachesTheUniversesGroupsOnTheLoopbackInterface) {
  const std::vector<TimedPicture> expected = Trace("--effect 11");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string result;
    if (::unshare(CLONE_NEWNET) != 0 || !LoopbackUp()) {
      result = "skip: no network namespace of our own here";
    } else {
      UdpCapture capture(0, "239.255.0.7");
      for (const char* group : {"239.255.0.8", "239.255.0.9", "239.255.0.10"}) capture.Join(group);
      const CommandResult r =
          RunCommand(Command("--live 'e131://multicast:" + std::to_string(capture.Port()) +
                             "?universe=7&interface=127.0.0.1' --effect 11"),
                     dir_ / "stderr.txt");
      const Decoded got = Decode(capture.Stop(), true, {}, {255, 0, 0}, expected.front().t, 7);
      if (r.status != 0) {
        result = "status " + std::to_string(r.status) + ": " + r.err;
      } else if (!got.faults.empty()) {
        result = got.faults.front();
      } else if (got.terminations != std::vector<int>(4, 3)) {
        result = "the stream did not end with three terminated packets per universe";
      } else {
        result = ComparePictures(Changes(got.pictures), expected, kToleranceMs);
      }
    }
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string result;
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    result.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  ExitStatus(child);
  if (result.starts_with("skip: ")) GTEST_SKIP() << result.substr(6);
  EXPECT_EQ(result, "");
}

}  // namespace
