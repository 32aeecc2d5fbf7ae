// The built-in show written to a simulated Arduino Uno (Optiboot in simavr
// behind a pseudo-terminal, tests/support/board_sim.c, paced to real time):
// the time from the start of the write to the sign showing the show (the
// player started), runline's uploader beside avrdude writing the same Intel
// HEX to the same board, both verifying; and the wire's limit for what goes
// over it.
//
//   runline-bench-upload [--runs N] [--dir DIR]
// Its files (the hex, the simulator's output) go into a new temporary
// folder, removed at the end, or into DIR, kept.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_image.h"
#include "board/intel_hex.h"
#include "cli/upload.h"
#include "encode/packed.h"
#include "encode/saves.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kOptiboot =
    "/usr/share/arduino/hardware/arduino/avr/bootloaders/optiboot/optiboot_atmega328.hex";

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// board_sim with Optiboot, its pseudo-terminal's path, and when the
// application (the player) starts after a write.
class Uno {
 public:
  explicit Uno(const fs::path& dir) : dir_(dir) {
    fs::remove(dir_ / "pty");
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen((dir_ / "sim.out").c_str(), "w", stdout);
      std::freopen((dir_ / "sim.err").c_str(), "w", stderr);
      execl(RUNLINE_BOARD_SIM, RUNLINE_BOARD_SIM, "--mcu", "atmega328p", "--boot", kOptiboot.c_str(), "--pty",
            (dir_ / "pty").c_str(), "120", static_cast<char*>(nullptr));
      _exit(127);
    }
    while (Pty().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The application of an empty flash runs once at power-on; the write's
    // own start is the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    starts_ = Starts();
  }
  ~Uno() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string Pty() const {
    std::string p = Contents(dir_ / "pty");
    while (!p.empty() && p.back() == '\n') p.pop_back();
    return p;
  }
  // Waits for the application's next start: when it came.
  Clock::time_point Started() {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
    while (Starts() == starts_ && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    return Clock::now();
  }

 private:
  std::size_t Starts() const {
    const std::string out = Contents(dir_ / "sim.out");
    std::size_t n = 0;
    for (std::size_t at = out.find("# application"); at != std::string::npos;
         at = out.find("# application", at + 1))
      ++n;
    return n;
  }
  fs::path dir_;
  pid_t pid_ = -1;
  std::size_t starts_ = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One write on a fresh board: from its start to the player's start.
double Timed(const fs::path& dir, const std::function<bool(const std::string& pty)>& write) {
  Uno uno(dir);
  const Clock::time_point start = Clock::now();
  if (!write(uno.Pty())) {
    std::fprintf(stderr, "runline-bench-upload: the write failed\n");
    std::exit(1);
  }
  return Seconds(uno.Started() - start);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace runline;
  int runs = 3;
  fs::path dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--dir") dir = fs::absolute(argv[i + 1]);
  }
  const bool temporary = dir.empty();
  if (temporary) {
    std::string pattern = (fs::temp_directory_path() / "runline-bench-upload-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    dir = pattern;
  }
  fs::create_directories(dir);
  if (!fs::exists(kOptiboot)) {
    std::fprintf(stderr, "runline-bench-upload: %s is missing (scripts/setup installs arduino-core-avr)\n",
                 kOptiboot.c_str());
    return 1;
  }

  const board::Board& uno = *board::FindBoard("uno");
  const std::string packed = EncodePacked(FirmwareSource(ShowStream(ShowRequest{})));
  const std::vector<std::uint8_t> image =
      board::BoardImage(uno, {}, {reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()});
  const fs::path hex = dir / "sign.hex";
  std::ofstream(hex) << board::IntelHex(image);

  std::vector<double> ours, theirs;
  for (int r = 0; r < runs; ++r) {
    ours.push_back(
        Timed(dir, [&](const std::string& pty) { return cli::UploadToBoard(pty, uno, image).bytes > 0; }));
    theirs.push_back(Timed(dir, [&](const std::string& pty) {
      const std::string cmd = "avrdude -q -q -C /etc/avrdude.conf -c arduino -p m328p -b 115200 -P " + pty +
                              " -U flash:w:" + hex.string() + ":i >" + (dir / "avrdude.out").string() +
                              " 2>&1";
      return std::system(cmd.c_str()) == 0;
    }));
  }

  // On the wire, STK500v1 a page: load address (4 + 2 bytes), program
  // (5 + page + 2), load address again and read (4 + 2, 5 + 2 + page).
  const std::size_t page = static_cast<std::size_t>(uno.pageBytes);
  const std::size_t pages = (image.size() + page - 1) / page;
  const std::size_t wire = pages * (2 * page + 26);
  const double limit = static_cast<double>(wire) * 10 / uno.bauds[0];
  std::printf(
      "The built-in show to a simulated Uno (Optiboot, %d baud), from the start of the write to the\n"
      "player's start, median of %d (both verify every page):\n",
      uno.bauds[0], runs);
  std::printf("  image                  %zu bytes (%zu pages of %zu) of %u\n", image.size(), pages, page,
              static_cast<unsigned>(uno.flashBytes));
  std::printf("  runline --upload       %.2f s\n", Median(ours));
  std::printf("  avrdude -U flash:w:i   %.2f s\n", Median(theirs));
  std::printf("  the wire's limit       %.2f s (%zu bytes x 10 / %d baud)\n", limit, wire, uno.bauds[0]);
  std::printf("  goal: runline no slower than avrdude: %s\n",
              Median(ours) <= Median(theirs) ? "met" : "NOT MET");
  if (temporary) fs::remove_all(dir);
  return 0;
}
