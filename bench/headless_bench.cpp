// The headless player's speed, the cost of handing over the show at an
// effect's moment, how long each runline-export format takes for the whole
// show as a process (median of several runs), the whole show's GIF against
// gifsicle -O3 of the same animation, and each format's peak memory for ten
// shows against one.
//
//   runline-bench-headless [--dir DIR] [RUNS]    # everything (RUNS: 5)
//   runline-bench-headless [--dir DIR] memory    # peak memory only
//   runline-bench-headless [--dir DIR] gif       # the GIF's size only
//
// The files go into a new temporary folder, removed at the end, or into DIR
// (kept), never into the current folder.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/moments.h"
#include "app/virtual_clock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct ProcessTime {
  double wall = 0, cpu = 0;
  double peakMb = 0;  // resident
  int status = -1;    // the exit status; -1 when it did not exit
};

// Runs a program without a shell and waits for it.
ProcessTime Run(const std::vector<std::string>& command) {
  std::vector<std::string> copy = command;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  ProcessTime t;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return t;
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  t.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  t.peakMb = static_cast<double>(u.ru_maxrss) / 1024;
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return t;
}

ProcessTime RunExport(std::vector<std::string> args) {
  args.insert(args.begin(), RUNLINE_EXPORT_BIN);
  const ProcessTime t = Run(args);
  if (t.status != 0) {
    std::fprintf(stderr, "runline-bench-headless: runline-export failed\n");
    std::exit(1);
  }
  return t;
}

// Each format's peak memory for ten shows, each pressed a second after the
// one before ended, against one show: what the format keeps must not grow
// with the show. Goal: at most 1.2 x.
void Memory(const fs::path& dir) {
  std::int64_t end = 0;
  runline::PlayShow({}, [&](const runline::TickRecord& r) { end = r.t; });
  std::string ten = "0";
  for (int k = 1; k < 10; ++k) ten += "," + std::to_string(k * (end + 1000));
  const std::vector<std::pair<const char*, std::vector<std::string>>> formats = {
      {"trace", {}},
      {"png", {"--format", "png", "--at", "53000"}},
      {"gif", {"--format", "gif"}},
      {"c", {"--format", "c"}},
      {"packed", {"--format", "packed"}},
  };
  std::printf("peak memory (resident), ten shows (--press-at %s) against one, goal <= 1.20 x:\n",
              ten.c_str());
  for (const auto& [name, args] : formats) {
    double peak[2] = {};
    for (const bool many : {false, true}) {
      std::vector<std::string> a = args;
      a.insert(a.end(), {"-o", (dir / (std::string("memory.") + name)).string()});
      if (many) a.insert(a.end(), {"--press-at", ten});
      peak[many] = RunExport(a).peakMb;
    }
    const double ratio = peak[1] / peak[0];
    std::printf("  %-6s  1 show %6.1f MB  10 shows %6.1f MB  %.2f x  %s\n", name, peak[0], peak[1], ratio,
                ratio <= 1.2 ? "met" : "MISSED");
  }
}

// The whole show's GIF against what gifsicle -O3 makes of the same
// animation. Goal: at most 1.00.
void GifSize(const fs::path& dir) {
  const fs::path gif = dir / "show.gif", optimized = dir / "show-gifsicle-O3.gif";
  const ProcessTime ours = RunExport({"--format", "gif", "-o", gif.string()});
  const auto size = fs::file_size(gif);
  std::printf("whole-show GIF: %ju bytes (%.1f ms wall)\n", static_cast<std::uintmax_t>(size),
              1000 * ours.wall);
  const ProcessTime theirs = Run({"gifsicle", "-O3", gif.string(), "-o", optimized.string()});
  if (theirs.status != 0) {
    std::printf("  gifsicle -O3: not run (install gifsicle: scripts/setup)\n");
    return;
  }
  const auto other = fs::file_size(optimized);
  const double ratio = static_cast<double>(size) / static_cast<double>(other);
  std::printf("  gifsicle -O3 of it: %ju bytes; ours / gifsicle's: %.3f  goal <= 1.00  %s\n",
              static_cast<std::uintmax_t>(other), ratio, ratio <= 1.0 ? "met" : "MISSED");
}

void Formats(const fs::path& dir, int runs) {
  const auto out = [&](const char* name) { return (dir / name).string(); };
  const std::vector<std::pair<const char*, std::vector<std::string>>> formats = {
      {"trace", {"-o", out("show.trace")}},
      {"png", {"--format", "png", "--at", "53000", "-o", out("show.png")}},
      {"gif", {"--format", "gif", "-o", out("show.gif")}},
      {"c", {"--format", "c", "-o", out("show.h")}},
      {"packed", {"--format", "packed", "-o", out("show.bin")}},
  };
  for (const auto& [name, args] : formats) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
      const ProcessTime t = RunExport(args);
      wall.push_back(t.wall);
      cpu.push_back(t.cpu);
    }
    std::printf("runline-export %-6s: median %.1f ms wall, %.1f ms process time (%d runs), %ju bytes\n", name,
                1000 * Median(wall), 1000 * Median(cpu), runs,
                static_cast<std::uintmax_t>(fs::file_size(args.back())));
  }
}

void Player(int runs) {
  // The player alone: the whole show, no output.
  std::vector<double> rates;
  std::uint64_t ticks = 0;
  for (int i = 0; i < std::max(runs, 20); ++i) {
    std::uint64_t n = 0;
    const auto t0 = Clock::now();
    runline::PlayShow({}, [&](const runline::TickRecord&) { ++n; });
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    rates.push_back(static_cast<double>(n) / s);
    ticks = n;
  }
  std::printf("player: whole show, %llu ticks: median %.0f ticks/s\n", static_cast<unsigned long long>(ticks),
              Median(rates));

  // What a click on a label costs before the window shows the effect: the
  // show played to the effect's moment, its state taken. Effect 19 is the
  // furthest; the first call also maps the show once.
  std::vector<double> snapshots;
  std::uint16_t step = 0;
  for (int i = 0; i < std::max(runs, 20); ++i) {
    const auto t0 = Clock::now();
    step = runline::SnapshotOfEffect(runline::kLabelCount).state.Step;
    snapshots.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::printf("hand-over: snapshot at effect 19's moment (Step %u): median %.0f us, first %.0f us\n", step,
              Median(snapshots), snapshots.front());
}

int Usage() {
  std::fprintf(stderr, "usage: runline-bench-headless [--dir DIR] [RUNS | memory | gif]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  fs::path dir;
  bool temporary = true;
  if (args.size() >= 2 && args[0] == "--dir") {
    dir = fs::absolute(args[1]);
    temporary = false;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() > 1) return Usage();
  const std::string what = args.empty() ? "" : args[0];
  const int runs = what.empty() ? 5 : std::atoi(what.c_str());
  if (what != "memory" && what != "gif" && runs < 1) return Usage();

  std::error_code error;
  if (temporary) {
    std::string pattern = (fs::temp_directory_path() / "runline-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("runline-bench-headless: mkdtemp");
      return 1;
    }
    dir = pattern;
  } else if (fs::create_directories(dir, error); error) {
    std::fprintf(stderr, "runline-bench-headless: %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  std::printf("files in %s%s\n", dir.c_str(), temporary ? " (removed at the end)" : "");

  if (what == "memory") {
    Memory(dir);
  } else if (what == "gif") {
    GifSize(dir);
  } else {
    Player(runs);
    Formats(dir, runs);
    GifSize(dir);
    Memory(dir);
  }
  if (temporary) fs::remove_all(dir, error);
  return 0;
}
