// The headless player's speed, and how long each runline-export format takes
// for the whole show as a process (median of several runs).
//
//   runline-bench-headless [runs]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "runline-export failed\n");
    std::exit(1);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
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

  const std::string dir = "/tmp/runline-bench-" + std::to_string(getpid());
  std::system(("mkdir -p " + dir).c_str());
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
  std::system(("ls -l " + dir + " | tail -n +2; rm -rf " + dir).c_str());
  return 0;
}
