// runline-export --live over the whole show to a receiver on the loopback
// interface: how closely the pictures keep their moments, what goes over
// the wire and what the exporter costs.
//
//   runline-bench-live [ddp|e131]
//
// The receiver takes each datagram's arrival time from the kernel; a
// picture's lateness is its arrival against its moment in the exporter's
// trace, counted from the arrival of the first picture (the press).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/led_receivers.h"

namespace {

using namespace runline::testing;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

std::string Trace() {
  std::string out;
  FILE* p = popen(RUNLINE_EXPORT_BIN, "r");
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

const char* Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  const std::string protocol = argc > 1 ? argv[1] : "ddp";
  if (protocol != "ddp" && protocol != "e131") {
    std::fprintf(stderr, "usage: runline-bench-live [ddp|e131]\n");
    return 2;
  }
  const bool e131 = protocol == "e131";
  // The E1.31 source id goes into a folder of the benchmark's own.
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("runline-bench-live-" + std::to_string(getpid()));

  std::vector<TimedPicture> expected{TimedPicture{}};  // the dark sign of the press
  for (const TimedPicture& p : TraceChanges(Trace())) expected.push_back(p);
  expected = Changes(expected);

  UdpCapture capture;
  const std::string url = protocol + "://127.0.0.1:" + std::to_string(capture.Port());
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    execl(RUNLINE_EXPORT_BIN, RUNLINE_EXPORT_BIN, "--live", url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  const std::vector<CapturedDatagram> got = capture.Stop();
  std::filesystem::remove_all(config);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "runline-export --live %s failed\n", url.c_str());
    return 1;
  }

  // The pictures as they came, each new one with its arrival.
  const auto walk = WalkStrip({});
  DdpDecoder ddp(walk.size() * 3);
  E131Decoder sacn(1, walk.size() * 3);
  std::size_t bytes = 0;
  for (const CapturedDatagram& d : got) bytes += d.bytes.size();
  std::vector<TimedPicture> received;
  for (const DecodedPicture& p :
       e131 ? DecodePictures(got, sacn, walk, {255, 0, 0}) : DecodePictures(got, ddp, walk, {255, 0, 0})) {
    if (!p.fault.empty()) {
      std::fprintf(stderr, "%s\n", p.fault.c_str());
      return 1;
    }
    received.push_back(p.picture);
  }
  const std::vector<std::string>& faults = e131 ? sacn.Faults() : ddp.Faults();
  if (!faults.empty()) {
    std::fprintf(stderr, "%s\n", faults.front().c_str());
    return 1;
  }
  const std::vector<TimedPicture> changes = Changes(received);
  if (changes.size() != expected.size()) {
    std::fprintf(stderr, "%zu pictures received, %zu in the trace\n", changes.size(), expected.size());
    return 1;
  }
  std::vector<double> late;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].frame != expected[i].frame) {
      std::fprintf(stderr, "picture %zu differs from the trace's\n", i);
      return 1;
    }
    if (i > 0) late.push_back(changes[i].t - expected[i].t);
  }

  const double nominal = expected.back().t / 1000.0;
  const double actual = changes.back().t / 1000.0;
  const double ratio = actual / nominal;
  const double p50 = Percentile(late, 0.5), p99 = Percentile(late, 0.99);
  const double worst = *std::max_element(late.begin(), late.end());
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const double cpuShare = 100.0 * cpu / wall;

  std::printf("runline-export --live %s://127.0.0.1 over the whole show (%zu pictures)\n", protocol.c_str(),
              changes.size());
  std::printf(
      "nominal duration    %.3f s (the press to the last picture; the run: %.3f s with the 2-s hold)\n",
      nominal, wall);
  std::printf("actual duration     %.3f s\n", actual);
  std::printf("actual / nominal    %.5f            goal 0.998-1.002  %s\n", ratio,
              Verdict(ratio >= 0.998 && ratio <= 1.002));
  std::printf("send lateness       median %.3f ms, p99 %.3f ms, max %.3f ms   goal p99 <= 2, max <= 10  %s\n",
              p50, p99, worst, Verdict(p99 <= 2 && worst <= 10));
  std::printf("on the wire         %zu packets, %zu bytes: %.1f packets/s, %.1f kB/s\n", got.size(), bytes,
              static_cast<double>(got.size()) / wall, static_cast<double>(bytes) / wall / 1000.0);
  std::printf("exporter's CPU      %.2f %% of one core (%.3f s in %.3f s)   goal <= 3 %%  %s\n", cpuShare,
              cpu, wall, Verdict(cpuShare <= 3));
  std::printf("exporter's memory   %.1f MB peak\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
