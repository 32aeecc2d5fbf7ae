// Test support: board_sim (support/board_sim.c) run in a folder of the
// test's, a simulated board whose bootloader waits behind a pseudo-terminal.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/command.h"

namespace runline::testing {

inline const std::string kBootloaders = "/usr/share/arduino/hardware/arduino/avr/bootloaders/";
inline const std::string kOptiboot = kBootloaders + "optiboot/optiboot_atmega328.hex";
inline const std::string kOldNano = kBootloaders + "atmega/ATmegaBOOT_168_atmega328.hex";
inline const std::string kMega = kBootloaders + "stk500v2/stk500boot_v2_mega2560.hex";

// board_sim (at `bin`) running in `dir` until Stop: its pseudo-terminal,
// then the flash it leaves. Without `boot` the application starts at 0.
class Sim {
 public:
  Sim(const std::string& bin, const std::filesystem::path& dir, const std::string& mcu,
      const std::string& boot, const std::string& app = {})
      : dir_(dir) {
    std::filesystem::remove(dir_ / "pty");
    std::vector<std::string> args = {
        bin, "--mcu", mcu, "--pty", (dir_ / "pty").string(), "--flash", (dir_ / "flash.bin").string()};
    if (!boot.empty()) args.insert(args.end(), {"--boot", boot});
    if (!app.empty()) args.insert(args.end(), {"--app", app});
    args.push_back("120");
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen((dir_ / "sim.out").c_str(), "w", stdout);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500 && Pty().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Sim() { Stop(); }
  std::string Pty() const {
    std::string p = Contents(dir_ / "pty");
    while (!p.empty() && p.back() == '\n') p.pop_back();
    return p;
  }
  std::string Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return Contents(dir_ / "flash.bin");
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

}  // namespace runline::testing
