// The C player on a simulated ATmega328P (firmware/simulate) against
// runline-export --format c: the same frames and durations, for the whole
// show and for press schedules.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "matrix/columns.h"
#include "support/c_header.h"
#include "support/command.h"
#include "support/show_trace.h"

namespace runline {
namespace {

namespace fs = std::filesystem;
using runline::testing::CFrame;
using runline::testing::FrameFromHex;
using runline::testing::ReadCHeader;
using runline::testing::SameFrame;

using Result = testing::CommandResult;

Result Shell(const std::string& cmd) { return testing::RunCommand(cmd); }

class Simulate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-simulate-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result Simulated(const std::string& file) {
    return Shell(std::string("RUNLINE_SIM_DIR=") + RUNLINE_SIM_DIR + " " + RUNLINE_SIMULATE + " " + file +
                 " 2>" + (dir_ / "stderr.txt").string());
  }
  std::string Stderr() const {
    std::ifstream e(dir_ / "stderr.txt");
    std::stringstream ss;
    ss << e.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

TEST_F(Simulate, PlaysTheFramesOfTheCHeaderOnTheAtmega) {
  // The whole show; cut short mid-effect; twice within a few ticks; a wait
  // past 16 bits of milliseconds after the end; one effect alone; and the
  // whole show with a person's own words.
  // Version 1 still plays, for the shows of older exports.
  for (const std::string presses :
       {"--press-at 0", "--press-at 0,30000", "--press-at 0,5000,5003,60000", "--press-at 0,200000",
        "--effect 7", "--text 'Ёлка 2026!'", "--press-at 0 --packed-version 1"}) {
    const std::string h = (dir_ / "show.h").string(), bin = (dir_ / "show.bin").string();
    const std::size_t v1 = presses.find(" --packed-version 1");
    const std::string exporter = std::string(RUNLINE_EXPORT_BIN) + " " + presses.substr(0, v1);
    ASSERT_EQ(Shell(exporter + " --format c -o " + h).status, 0) << presses;
    ASSERT_EQ(Shell(exporter + (v1 == std::string::npos ? "" : " --packed-version 1") +
                    " --format packed -o " + bin)
                  .status,
              0)
        << presses;
    const std::vector<CFrame> want = ReadCHeader(h);
    ASSERT_GT(want.size(), 50u) << presses;

    const Result r = Simulated(bin);
    ASSERT_EQ(r.status, 0) << presses << ": " << Stderr();
    std::istringstream lines(r.out);
    std::string line;
    std::size_t n = 0;
    std::vector<std::string> figures;
    long stack = -1, painted = -1;
    while (std::getline(lines, line)) {
      if (line.rfind("# ", 0) == 0) {
        figures.push_back(line.substr(2, line.find(' ', 2) - 2));
        if (figures.back() == "ram_bytes") stack = std::stol(line.substr(line.rfind(' ')));
        if (figures.back() == "stack_painted_bytes") painted = std::stol(line.substr(line.rfind(' ')));
        continue;
      }
      ASSERT_TRUE(figures.empty()) << presses << ": a frame after the figures: " << line;
      ASSERT_LT(n, want.size()) << presses << ": more frames than the C header's";
      const std::size_t space = line.find(' ');
      ASSERT_EQ(line.size(), space + 1 + 192) << presses << ": " << line;
      ASSERT_EQ(line.find_first_not_of("0123456789abcdef", space + 1), std::string::npos) << line;
      ASSERT_EQ(std::stoul(line.substr(0, space)), want[n].ms) << presses << ": frame " << n;
      ASSERT_TRUE(SameFrame(want[n].frame, FrameFromHex(line.substr(space + 1))))
          << presses << ": frame " << n;
      ++n;
    }
    EXPECT_EQ(n, want.size()) << presses;
    EXPECT_EQ(figures, (std::vector<std::string>{"flash_bytes", "ram_bytes", "max_decode_cycles",
                                                 "stack_painted_bytes", "flash_bytes_version2_only"}))
        << presses;
    // The deepest stack of the whole show: the painted RAM, written over the
    // whole show, agrees within a byte or two it may not have seen written.
    EXPECT_LE(painted, stack) << presses;
    EXPECT_LE(stack, painted + 2) << presses;
  }
}

TEST_F(Simulate, RefusesWhatIsNoShow) {
  const fs::path bad = dir_ / "bad.bin";
  std::ofstream(bad) << "RLPK\x03 not this version";
  const struct {
    std::string file;
    int status;
  } cases[] = {{(dir_ / "missing.bin").string(), 2}, {bad.string(), 1}};
  for (const auto& c : cases) {
    const Result r = Simulated(c.file);
    EXPECT_EQ(r.status, c.status) << c.file;
    EXPECT_TRUE(r.out.empty()) << c.file;
    const std::string err = Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("simulate: ", 0), 0u) << err;
  }
}

}  // namespace
}  // namespace runline
