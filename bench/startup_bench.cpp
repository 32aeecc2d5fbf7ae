// How long `runline` takes from exec to a visible window, against a bare Qt
// window of the same size, on a private Xvfb server: the time from spawning
// the program to the first drawing into its mapped top-level window, as the
// X server's Damage extension reports it.
//
//   runline-bench-startup [--runs N] [RUNLINE...]   (default: the runline of this build)
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/captions.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = runline::kClientArea.width;
constexpr int kHeight = runline::kClientArea.height;

// The yardstick: what any Qt program of this size costs to show itself.
int BareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(kWidth, kHeight);
  window.show();
  return app.exec();
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) {
      return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// A private X server, so that nothing else draws on it; it listens on no
// network port and tells its display number through a pipe.
struct Xvfb {
  pid_t pid = -1;
  std::string display;

  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid = Spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
        {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The number and its newline come in two writes: the pipe stays open
    // until both are read, or the server fails writing to it.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid > 0 && number.size() < 16 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 &&
           c != '\n') {
      number += c;
    }
    close(fds[0]);
    if (c != '\n' || number.empty()) return false;
    display = ":" + number;
    return true;
  }
  ~Xvfb() { Stop(pid); }
};

struct Start {
  double wallMs = 0;
  double cpuMs = 0;
};

// Ends the program and returns the processor time all its threads took,
// to the microsecond.
double StopAndCount(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 0;
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

class Watcher {
 public:
  bool Connect(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return false;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!damage || !damage->present) return false;
    damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    return true;
  }
  ~Watcher() {
    if (connection_) xcb_disconnect(connection_);
  }

  // Runs `args` and returns the milliseconds from the spawn to the first
  // drawing in its mapped top-level window of the benchmark's size, and the
  // processor time its threads had taken by then.
  std::optional<Start> TimeToVisible(const std::vector<std::string>& args,
                                     const std::vector<std::string>& env) {
    Drain();
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(args, env);
    if (pid < 0) return std::nullopt;
    std::optional<Start> ms;
    xcb_window_t window = XCB_NONE;
    bool mapped = false;
    const auto deadline = t0 + std::chrono::seconds(20);
    while (!ms && Clock::now() < deadline) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (!event) {
        if (xcb_connection_has_error(connection_)) break;
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&p, 1, 100);
        continue;
      }
      const int type = event->response_type & 0x7F;
      if (type == XCB_CREATE_NOTIFY) {
        const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event);
        if (create->parent == root_ && create->width == kWidth && create->height == kHeight &&
            window == XCB_NONE) {
          window = create->window;
          damage_ = xcb_generate_id(connection_);
          xcb_damage_create(connection_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
          xcb_flush(connection_);
        }
      } else if (type == XCB_MAP_NOTIFY) {
        if (reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window) mapped = true;
      } else if (type == damageEvent_) {
        const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
        if (damage->drawable == window && mapped) {
          ms = Start{std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), 0};
        }
      }
      free(event);
    }
    const double cpuMs = StopAndCount(pid);
    if (ms) ms->cpuMs = cpuMs;
    Drain();
    return ms;
  }

 private:
  // Forgets the last run's events (and its window's damage, gone with it).
  void Drain() {
    Sync();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
  }
  void Sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_damage_damage_t damage_ = XCB_NONE;
  int damageEvent_ = -1;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Print(const char* name, const std::vector<double>& v) {
  std::printf("  %-10s median %6.1f ms (min %.1f, max %.1f, %zu runs)\n", name, Median(v),
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), v.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--bare-window") == 0) return BareWindow(argc, argv);
  int runs = 15;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (argv[i][0] != '-') {
      programs.push_back(argv[i]);
    } else {
      std::fprintf(stderr, "usage: runline-bench-startup [--runs N] [RUNLINE...]\n");
      return 2;
    }
  }
  if (programs.empty()) programs.push_back(RUNLINE_BIN);
  if (runs < 1) runs = 1;
  Xvfb server;
  if (!server.Start()) {
    std::fprintf(stderr, "runline-bench-startup: cannot start Xvfb (scripts/setup installs it)\n");
    return 1;
  }
  Watcher watcher;
  if (!watcher.Connect(server.display)) {
    std::fprintf(stderr, "runline-bench-startup: cannot watch %s (no Damage extension?)\n",
                 server.display.c_str());
    return 1;
  }
  // Qt wants a private runtime folder; without one it complains on every start.
  char runtime[] = "/tmp/runline-bench-startup-XXXXXX";
  if (!mkdtemp(runtime)) {
    std::perror("runline-bench-startup: mkdtemp");
    return 1;
  }
  const std::vector<std::string> env = {"DISPLAY=" + server.display, "QT_QPA_PLATFORM=xcb",
                                        std::string("XDG_RUNTIME_DIR=") + runtime};
  // The bare window first, then each program given (several compare builds).
  std::vector<std::vector<std::string>> commands = {{argv[0], "--bare-window"}};
  for (const std::string& p : programs) commands.push_back({p});
  std::vector<std::vector<double>> ms(commands.size()), cpu(commands.size());
  // One unmeasured run of each fills the caches; then they take turns, so
  // that a busy moment of the machine falls on all alike.
  for (int i = -1; i < runs; ++i) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const auto t = watcher.TimeToVisible(commands[c], env);
      if (!t) {
        rmdir(runtime);
        std::fprintf(stderr, "runline-bench-startup: %s showed no window within 20 s\n",
                     c ? commands[c][0].c_str() : "the bare window");
        return 1;
      }
      if (i < 0) continue;
      ms[c].push_back(t->wallMs);
      cpu[c].push_back(t->cpuMs);
    }
  }
  rmdir(runtime);
  std::printf(
      "exec to a visible window of %d x %d on Xvfb %s: wall time, and the processor time\n"
      "of the program's threads by then (steadier on a busy machine)\n",
      kWidth, kHeight, server.display.c_str());
  for (std::size_t c = 0; c < commands.size(); ++c) {
    std::printf("%s\n", c ? commands[c][0].c_str() : "a bare Qt window");
    Print("wall", ms[c]);
    Print("processor", cpu[c]);
    if (c) {
      std::printf("  / bare (medians)  wall %.2f x (goal <= 1.10), processor %.2f x\n",
                  Median(ms[c]) / Median(ms[0]), Median(cpu[c]) / Median(cpu[0]));
    }
  }
  return 0;
}
