// Plays the show in the real window (offscreen platform) with its real timer
// and drawing, and prints how closely the ticks keep their deadlines.
//
//   runline-bench-window [whole|effect9|effect15]
#include <sys/resource.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/sequencer.h"
#include "app/virtual_clock.h"
#include "window/form1.h"

namespace {

using namespace runline;

struct Stretch {
  const char* name;
  std::uint16_t first, last;  // states
};

constexpr Stretch kStretches[] = {{"whole", 1, 72}, {"effect9", 47, 47}, {"effect15", 59, 61}};

struct Sample {
  std::uint16_t step;
  SteadyClock::time_point due, ran;
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Brings the window's show to the entry of state `first` by playing the
// show up to there on the virtual clock. Returns the nominal times of the
// stretch's first and last ticks.
std::pair<std::int64_t, std::int64_t> NominalSpan(std::uint16_t first, std::uint16_t last) {
  std::int64_t t1 = -1, t2 = -1;
  PlayShow({}, [&](const TickRecord& r) {
    if (r.step < first || r.step > last) return;
    if (t1 < 0) t1 = r.t;
    t2 = r.t;
  });
  return {t1, t2};
}

void HandOver(std::uint16_t first, TForm1& form) {
  VirtualClock vc;
  vc.Press();
  while (vc.show().Step != first) vc.RunTick();
  ShowSnapshot snapshot;
  snapshot.atMs = vc.Now();
  snapshot.state = vc.show();
  snapshot.labels = vc.labels();
  snapshot.nextTickInMs = vc.show().Interval;  // a whole period from the hand-over
  form.PlayFrom(snapshot);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const char* which = argc > 1 ? argv[1] : "whole";
  const Stretch* stretch = nullptr;
  for (const Stretch& s : kStretches) {
    if (std::strcmp(s.name, which) == 0) stretch = &s;
  }
  if (!stretch) {
    std::fprintf(stderr, "usage: runline-bench-window [whole|effect9|effect15]\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  QApplication::processEvents();

  std::vector<Sample> samples;
  samples.reserve(4096);
  Show& show = form.state();
  form.player().observer = [&](SteadyClock::time_point due, SteadyClock::time_point ran) {
    samples.push_back({show.Step, due, ran});
  };
  const auto [nominalFirst, nominalLast] = NominalSpan(stretch->first, stretch->last);

  // Stop once the stretch's last state has been left.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (show.Running == 1 && (show.Step > stretch->last || show.Step < stretch->first)) app.quit();
  });

  const double cpu0 = CpuSeconds();
  const auto wall0 = SteadyClock::now();
  if (stretch->first == 1) {
    form.Button2Click();
  } else {
    HandOver(stretch->first, form);
  }
  watch.start(50);
  app.exec();
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(SteadyClock::now() - wall0).count();

  std::vector<Sample> in;
  for (const Sample& s : samples) {
    if (s.step >= stretch->first && s.step <= stretch->last) in.push_back(s);
  }
  if (in.empty()) {
    std::fprintf(stderr, "no ticks recorded\n");
    return 1;
  }
  // For the whole show the span starts at the press, nominally 0.
  const double nominal = static_cast<double>(nominalLast - (stretch->first == 1 ? 0 : nominalFirst)) / 1000.0;
  const auto start = stretch->first == 1 ? wall0 : in.front().ran;
  const double actual = std::chrono::duration<double>(in.back().ran - start).count();
  std::vector<double> late;
  for (const Sample& s : in) late.push_back(std::chrono::duration<double, std::milli>(s.ran - s.due).count());
  rusage u{};
  getrusage(RUSAGE_SELF, &u);

  std::printf("stretch            %s (states %u to %u), %zu ticks\n", stretch->name, stretch->first,
              stretch->last, in.size());
  std::printf("nominal duration   %.3f s\n", nominal);
  std::printf("actual duration    %.3f s\n", actual);
  std::printf("actual / nominal   %.5f\n", actual / nominal);
  std::printf("tick lateness      median %.3f ms, p99 %.3f ms, max %.3f ms\n", Percentile(late, 0.5),
              Percentile(late, 0.99), *std::max_element(late.begin(), late.end()));
  std::printf("CPU per show second %.2f %% of one core (%.3f s CPU in %.3f s)\n", 100.0 * cpu / wall, cpu,
              wall);
  std::printf("peak memory        %.1f MB\n", static_cast<double>(u.ru_maxrss) / 1024.0);
  return 0;
}
