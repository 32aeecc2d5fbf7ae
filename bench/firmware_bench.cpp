// The show on an Arduino Uno: the five figures of the packed format and its
// player, against their goals; then the player on a Cortex-M0 and a Cortex-M4
// in QEMU: its code and its slowest frame in instructions.
//
//   runline-bench-firmware [--dir DIR]
// Runs runline-export, firmware/simulate, firmware/qemu and the MAX7219
// example's make, with their files in a new temporary folder, removed at the
// end, or in DIR (kept), never in the current folder.
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "encode/firmware_frames.h"
#include "encode/packed.h"

namespace {

namespace fs = std::filesystem;

std::string CommandOutput(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 65536> buf{};
  std::size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int raw = pclose(p);
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
    std::fprintf(stderr, "runline-bench-firmware: failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  return out;
}

// A path for the shell, in single quotes.
std::string Quoted(const fs::path& path) {
  std::string out = "'";
  for (const char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The number after `key` in `text`.
long NumberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) {
    std::fprintf(stderr, "runline-bench-firmware: no \"%s\" in:\n%s\n", key.c_str(), text.c_str());
    std::exit(1);
  }
  return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

void Row(const char* figure, long value, const char* unit, long goal, const std::string& beside = "") {
  std::printf("%-44s %8ld %-7s goal <= %-6ld %s  %s\n", figure, value, unit, goal,
              value <= goal ? "met" : "MISSED", beside.c_str());
}

// A figure without a goal.
void Figure(const std::string& figure, long value, const char* unit, const std::string& beside) {
  std::printf("%-44s %8ld %-7s %s\n", figure.c_str(), value, unit, beside.c_str());
}

// How long `instructions` take at `mhz` at the least: one cycle each.
std::string AtLeastMs(long instructions, int mhz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", static_cast<double>(instructions) / (mhz * 1000.0));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace runline;
  fs::path dir;
  const bool temporary = argc == 1;
  if (argc == 3 && std::string(argv[1]) == "--dir") {
    dir = fs::absolute(argv[2]);
    fs::create_directories(dir);
  } else if (temporary) {
    std::string pattern = (fs::temp_directory_path() / "runline-bench-firmware-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("runline-bench-firmware: mkdtemp");
      return 1;
    }
    dir = pattern;
  } else {
    std::fprintf(stderr, "usage: runline-bench-firmware [--dir DIR]\n");
    return 2;
  }

  const ShowTimeline tl = RecordTimeline({0});
  const FirmwareShow show = FirmwareFrames(tl);
  std::string raw;
  for (const TimedFrame& f : show.frames) raw.append(f.frame.begin(), f.frame.end());
  for (const TimedFrame& f : show.frames)
    raw += {static_cast<char>(f.ms & 0xFF), static_cast<char>(f.ms >> 8)};
  uLongf zipped = compressBound(static_cast<uLong>(raw.size()));
  std::string zbuf(zipped, '\0');
  compress2(reinterpret_cast<Bytef*>(zbuf.data()), &zipped, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);

  // The exporter's own file, as a user gets it.
  const fs::path bin = dir / "show.bin";
  CommandOutput(std::string(RUNLINE_EXPORT_BIN) + " --format packed -o " + Quoted(bin));
  const long packed = static_cast<long>(fs::file_size(bin));
  const fs::path bin1 = dir / "show1.bin";
  CommandOutput(std::string(RUNLINE_EXPORT_BIN) + " --format packed --packed-version 1 -o " + Quoted(bin1));
  const long packed1 = static_cast<long>(fs::file_size(bin1));
  const std::string sim =
      CommandOutput("RUNLINE_SIM_DIR=" + Quoted(dir / "sim") + " " RUNLINE_SOURCE_DIR "/firmware/simulate " +
                    Quoted(bin) + " | grep '^#'");
  const std::string make =
      CommandOutput("make -s -C " RUNLINE_SOURCE_DIR "/firmware/max7219 O=" + Quoted(dir / "example") +
                    " RUNLINE_EXPORT=" RUNLINE_EXPORT_BIN " 2>&1");
  // The player on the two Cortex-M cores, in QEMU.
  struct Core {
    const char *name, *arg, *machine;
    int mhz;
    std::string figures;
  };
  Core cores[] = {{"Cortex-M0", "m0", "micro:bit", 16, {}}, {"Cortex-M4", "m4", "MPS2 AN386", 25, {}}};
  for (Core& core : cores)
    core.figures =
        CommandOutput("RUNLINE_QEMU_DIR=" + Quoted(dir / "qemu") + " " RUNLINE_SOURCE_DIR "/firmware/qemu " +
                      core.arg + " " + Quoted(bin) + " | grep '^#'");
  // The same show on an ATtiny85: its size, or the size make refuses.
  const std::string tiny = CommandOutput(
      "make -s -C " RUNLINE_SOURCE_DIR "/firmware/max7219 O=" + Quoted(dir / "attiny85") +
      " MCU=attiny85 RUNLINE_SHOW=" + Quoted(dir / "example" / "runline_show.h") + " 2>&1; true");
  if (temporary) fs::remove_all(dir);

  const long ramTotal = NumberAfter(sim, "# ram_bytes ");
  std::printf("The whole show: %zu frames, %lld ms; ATmega328P at 16 MHz in simavr\n", show.frames.size(),
              static_cast<long long>(show.totalMs));
  Row("packed show (bytes)", packed, "bytes", 5500,
      "version 1 " + std::to_string(packed1) + ", raw " + std::to_string(raw.size()) + ", zlib -9 " +
          std::to_string(zipped) + "; stretch goal 4500 " + (packed <= 4500 ? "met" : "missed"));
  Row("player code on AVR (flash), version 2 alone", NumberAfter(sim, "# flash_bytes_version2_only "),
      "bytes", 2048, "RUNLINE_VERSION_1=0");
  Row("player code on AVR (flash), versions 1 and 2", NumberAfter(sim, "# flash_bytes "), "bytes", 2048,
      "the default");
  Row("player RAM besides the 96-byte frame", ramTotal - 96, "bytes", 128,
      "state " + std::to_string(NumberAfter(sim, " state ")) + " + stack " +
          std::to_string(NumberAfter(sim, " stack ")));
  Row("slowest frame's decode (ATmega328P cycles)", NumberAfter(sim, "# max_decode_cycles "), "cycles",
      32000);
  Row("MAX7219 example with the whole show (flash)", NumberAfter(make, "Program:"), "bytes", 16384);
  const bool refused = tiny.find("Program:") == std::string::npos;
  Row("the same on an ATtiny85 (flash)", NumberAfter(tiny, refused ? "runline_max7219: " : "Program:"),
      "bytes", 8192, refused ? "make refuses it" : "");
  std::printf("\nThe player on 32-bit cores, in QEMU (-icount: instructions, not a chip's cycles)\n");
  for (const Core& core : cores) {
    const long slowest = NumberAfter(core.figures, "# max_decode_instructions ");
    Figure(std::string("player code on ") + core.name + ", versions 1 and 2",
           NumberAfter(core.figures, "# flash_bytes "), "bytes",
           "version 2 alone " + std::to_string(NumberAfter(core.figures, "# flash_bytes_version2_only ")));
    Figure(std::string("player RAM besides the frame on ") + core.name,
           NumberAfter(core.figures, "# ram_bytes ") - 96, "bytes",
           "state " + std::to_string(NumberAfter(core.figures, " state ")) + " + stack " +
               std::to_string(NumberAfter(core.figures, " stack ")));
    Figure(std::string("slowest frame's decode on ") + core.name, slowest, "instr",
           "frame " + std::to_string(NumberAfter(core.figures, " (frame ")) + "; at least " +
               AtLeastMs(slowest, core.mhz) + " at the " + core.machine + "'s " + std::to_string(core.mhz) +
               " MHz");
  }
  return 0;
}
