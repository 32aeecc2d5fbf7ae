// runline-export --live over the whole show to a receiver on the loopback
// interface: how closely the pictures keep their moments, what goes over
// the wire and what the exporter costs.
//
//   runline-bench-live [ddp|e131|artnet-64x32]
//
// artnet-64x32: Art-Net to a 64 x 32 matrix with the sign at scale 2 in its
// middle (--matrix 64x32 --scale 2 --window centre): 13 universes a picture,
// the middle 32 columns of the sign on view.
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
#include <functional>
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

struct BenchCase {
  const char* name;
  const char* scheme;
  std::vector<const char*> args;  // after --live URL
  MatrixWiring wiring;            // where the sign's LEDs land on the strip
};

const BenchCase kCases[] = {
    {"ddp", "ddp", {}, {}},
    {"e131", "e131", {}, {}},
    {"artnet-64x32",
     "artnet",
     {"--matrix", "64x32", "--scale", "2", "--window", "centre"},
     {.width = 64, .height = 32, .x = -64, .y = 9, .scale = 2}},
};

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "ddp";
  const BenchCase* c = nullptr;
  for (const BenchCase& k : kCases) {
    if (name == k.name) c = &k;
  }
  if (!c) {
    std::fprintf(stderr, "usage: runline-bench-live [ddp|e131|artnet-64x32]\n");
    return 2;
  }
  const std::string scheme = c->scheme;
  // The E1.31 source id goes into a folder of the benchmark's own.
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("runline-bench-live-" + std::to_string(getpid()));

  // What the matrix shows of each picture; the first is the dark sign of the press.
  const MatrixReader read(c->wiring, {});
  std::vector<TimedPicture> expected{TimedPicture{}};
  for (const TimedPicture& p : TraceChanges(Trace())) expected.push_back(p);
  expected = Masked(expected, read.Visible());

  UdpCapture capture;
  const std::string url = scheme + "://127.0.0.1:" + std::to_string(capture.Port());
  std::vector<const char*> argv2{RUNLINE_EXPORT_BIN, "--live", url.c_str()};
  argv2.insert(argv2.end(), c->args.begin(), c->args.end());
  argv2.push_back(nullptr);
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    execv(RUNLINE_EXPORT_BIN, const_cast<char* const*>(argv2.data()));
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
  DdpDecoder ddp(read.Bytes());
  E131Decoder sacn(1, read.Bytes());
  ArtNetDecoder artnet(0, read.Bytes());
  std::size_t bytes = 0;
  for (const CapturedDatagram& d : got) bytes += d.bytes.size();
  const std::vector<DecodedPicture> pictures = scheme == "e131" ? ReadPictures(got, sacn, std::cref(read))
                                               : scheme == "artnet"
                                                   ? ReadPictures(got, artnet, std::cref(read))
                                                   : ReadPictures(got, ddp, std::cref(read));
  std::vector<TimedPicture> received;
  for (const DecodedPicture& p : pictures) {
    if (!p.fault.empty()) {
      std::fprintf(stderr, "%s\n", p.fault.c_str());
      return 1;
    }
    received.push_back(p.picture);
  }
  const std::vector<std::string> faults = scheme == "e131"     ? sacn.Faults()
                                          : scheme == "artnet" ? artnet.Faults()
                                                               : ddp.Faults();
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

  std::string options;
  for (const char* a : c->args) options += std::string(" ") + a;
  std::printf("runline-export --live %s://127.0.0.1%s over the whole show (%zu pictures)\n", scheme.c_str(),
              options.c_str(), changes.size());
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
