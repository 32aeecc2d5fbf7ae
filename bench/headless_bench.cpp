// The headless player's speed, the cost of handing over the show at an
// effect's moment, how long each runline-export format takes for the whole
// show as a process (median of several runs), and the peak memory of a GIF
// of one show against one of three.
//
//   runline-bench-headless [runs]
//   runline-bench-headless memory     # the GIF's peak memory only
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/moments.h"
#include "app/virtual_clock.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct ProcessTime {
  double wall = 0, cpu = 0;
  double peakMb = 0;  // resident
};

ProcessTime RunExport(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string bin = RUNLINE_EXPORT_BIN;
  argv.push_back(bin.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, bin.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  ProcessTime t;
  t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  t.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  t.peakMb = static_cast<double>(u.ru_maxrss) / 1024;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "runline-export failed\n");
    std::exit(1);
  }
  return t;
}

// Memory must not grow with the length of a GIF: it is streamed out as it
// is encoded. Three shows, each pressed a second after the last ended.
void GifMemory(const std::string& dir) {
  std::int64_t end = 0;
  runline::PlayShow({}, [&](const runline::TickRecord& r) { end = r.t; });
  const std::string three = "0," + std::to_string(end + 1000) + "," + std::to_string(2 * (end + 1000));
  double peak[2] = {};
  for (int shows : {1, 3}) {
    const std::string file = dir + "/shows" + std::to_string(shows) + ".gif";
    std::vector<std::string> args = {"--format", "gif", "--scale", "4", "-o", file};
    if (shows == 3) args.insert(args.end(), {"--press-at", three});
    peak[shows == 3] = RunExport(args).peakMb;
    struct stat st {};
    stat(file.c_str(), &st);
    std::printf("runline-export gif --scale 4, %d show%s: peak RSS %.1f MB, file %.1f MB\n", shows,
                shows == 1 ? "" : "s", peak[shows == 3], static_cast<double>(st.st_size) / (1024 * 1024));
  }
  std::printf("peak RSS, three shows against one: %.2f x\n", peak[1] / peak[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = "/tmp/runline-bench-" + std::to_string(getpid());
  std::system(("mkdir -p " + dir).c_str());
  if (argc > 1 && std::string(argv[1]) == "memory") {
    GifMemory(dir);
    std::system(("rm -rf " + dir).c_str());
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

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

  const std::vector<std::pair<const char*, std::vector<std::string>>> formats = {
      {"trace", {"-o", dir + "/show.trace"}},
      {"png", {"--format", "png", "--at", "53000", "-o", dir + "/show.png"}},
      {"gif", {"--format", "gif", "-o", dir + "/show.gif"}},
      {"c", {"--format", "c", "-o", dir + "/show.h"}},
  };
  for (const auto& [name, args] : formats) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
      const ProcessTime t = RunExport(args);
      wall.push_back(t.wall);
      cpu.push_back(t.cpu);
    }
    std::printf("runline-export %-5s: median %.1f ms wall, %.1f ms process time (%d runs)\n", name,
                1000 * Median(wall), 1000 * Median(cpu), runs);
  }
  std::system(("ls -l " + dir + " | tail -n +2").c_str());
  GifMemory(dir);

  std::system(("rm -rf " + dir).c_str());
  return 0;
}
