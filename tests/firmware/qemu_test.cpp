// The C player on a Cortex-M0 and a Cortex-M4 in QEMU (firmware/qemu)
// against runline-export --format c: the same frames and durations, for the
// whole show and for a press schedule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

class Qemu : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (testing::RunCommand("command -v arm-none-eabi-gcc qemu-system-arm >/dev/null").status != 0) {
      GTEST_SKIP() << "arm-none-eabi-gcc or qemu-system-arm is missing (scripts/setup installs them)";
    }
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = fs::temp_directory_path() / ("runline-qemu-" + std::to_string(getpid()) + "-" + name);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  testing::CommandResult Run(const std::string& file) {
    return testing::RunCommand(std::string("RUNLINE_QEMU_DIR=") + RUNLINE_QEMU_DIR + " " + RUNLINE_QEMU +
                                   " " + GetParam() + " " + file,
                               dir_ / "stderr.txt");
  }
  fs::path dir_;
};

TEST_P(Qemu, PlaysTheFramesOfTheCHeader) {
  // The whole show; one cut short by a press mid-effect; version 1's packing.
  for (const std::string show : {"", "--press-at 0,12345", "--packed-version 1"}) {
    const std::string h = (dir_ / "show.h").string(), bin = (dir_ / "show.bin").string();
    const std::size_t v1 = show.find("--packed-version");
    const std::string exporter = std::string(RUNLINE_EXPORT_BIN) + " " + show.substr(0, v1);
    ASSERT_EQ(testing::RunCommand(exporter + " --format c -o " + h).status, 0) << show;
    ASSERT_EQ(testing::RunCommand(exporter + " " + show.substr(v1 == std::string::npos ? show.size() : v1) +
                                  " --format packed -o " + bin)
                  .status,
              0)
        << show;
    const std::vector<CFrame> want = ReadCHeader(h);
    ASSERT_GT(want.size(), 50u) << show;

    const testing::CommandResult r = Run(bin);
    ASSERT_EQ(r.status, 0) << show << ": " << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::size_t n = 0;
    std::vector<std::string> figures;
    long instructions = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("# ", 0) == 0) {
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        figures.push_back(name);
        if (name == "max_decode_instructions") instructions = std::stol(line.substr(2 + name.size()));
        continue;
      }
      ASSERT_TRUE(figures.empty()) << show << ": a frame after the figures: " << line;
      ASSERT_LT(n, want.size()) << show << ": more frames than the C header's";
      const std::size_t space = line.find(' ');
      ASSERT_EQ(line.size(), space + 1 + 192) << show << ": " << line;
      ASSERT_EQ(line.find_first_not_of("0123456789abcdef", space + 1), std::string::npos) << line;
      ASSERT_EQ(std::stoul(line.substr(0, space)), want[n].ms) << show << ": frame " << n;
      ASSERT_TRUE(SameFrame(want[n].frame, FrameFromHex(line.substr(space + 1)))) << show << ": frame " << n;
      ++n;
    }
    EXPECT_EQ(n, want.size()) << show;
    EXPECT_EQ(figures, (std::vector<std::string>{"flash_bytes", "ram_bytes", "max_decode_instructions",
                                                 "flash_bytes_version2_only"}))
        << show;
    // Counted, not left at zero: a frame takes thousands.
    EXPECT_GT(instructions, 1000) << show;
  }
}

TEST_P(Qemu, RefusesWhatIsNoShow) {
  std::ofstream(dir_ / "bad.bin") << "RLPK\x03 not this version";
  std::ofstream(dir_ / "large.bin") << std::string(300 * 1024, 'x');
  const struct {
    std::string file;
    int status;
    std::string says;
  } cases[] = {{(dir_ / "missing.bin").string(), 2, "cannot read"},
               {(dir_ / "bad.bin").string(), 1, "refused the show with error -2"},
               {(dir_ / "large.bin").string(), 1, "does not fit"}};
  for (const auto& c : cases) {
    const testing::CommandResult r = Run(c.file);
    EXPECT_EQ(r.status, c.status) << c.file;
    EXPECT_TRUE(r.out.empty()) << c.file;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("qemu: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, Qemu, ::testing::Values("m0", "m4"),
                         [](const ::testing::TestParamInfo<std::string>& core) { return core.param; });

}  // namespace
}  // namespace runline
