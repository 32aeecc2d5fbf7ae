#include "export/board.h"

#include <unistd.h>

#include <cstdio>

#include "base/quoted.h"
#include "board/board_image.h"
#include "cli/upload.h"
#include "encode/packed.h"
#include "encode/saves.h"
#include "live/serial_port.h"

namespace runline {

const board::Board& BoardOf(const ExportOptions& o) { return *board::FindBoard(*o.board); }

board::SignSettings SettingsOf(const ExportOptions& o) {
  board::SignSettings s;
  if (o.module) s = board::WithModule(s, *board::ModuleOfName(*o.module));
  if (o.modules) s.modules = *o.modules;
  if (o.entry) s.entry = *o.entry == "left" ? board::Entry::kLeft : board::Entry::kRight;
  if (o.layout.window) {
    constexpr board::Window kWindows[] = {board::Window::kLeft, board::Window::kCentre,
                                          board::Window::kRight};
    s.window = kWindows[static_cast<int>(*o.layout.window)];
  }
  if (o.intensity) s.intensity = *o.intensity;
  return s;
}

std::vector<std::uint8_t> BoardImageOf(const ShowStream& show, const ExportOptions& o) {
  const board::Board& b = BoardOf(o);
  try {
    if (o.pattern) return board::BoardImageForPattern(b, SettingsOf(o));
    const std::string packed = EncodePacked(FirmwareSource(show));
    return board::BoardImage(b, SettingsOf(o),
                             {reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()});
  } catch (const board::BoardImageError& e) {
    throw UsageError("--board " + std::string(b.name) + ": " + e.what());
  }
}

namespace {

// 32256 as a person reads it: "32 256".
std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, " ");
  return digits;
}

std::string_view PhaseName(board::Phase phase) {
  switch (phase) {
    case board::Phase::kConnecting:
      return "connecting";
    case board::Phase::kWriting:
      return "writing";
    case board::Phase::kVerifying:
      return "verifying";
    case board::Phase::kLeaving:
      return "starting";
    case board::Phase::kDone:
      return "done";
    case board::Phase::kFailed:
      break;
  }
  return "failed";
}

// Where the write is: on a terminal one line redrawn with a bar, elsewhere
// a plain line each time the phase changes.
class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* out) : out_(out), terminal_(isatty(fileno(out)) != 0) {}
  ~ProgressLine() { End(); }

  void Show(const board::Progress& p) {
    if (!terminal_) {
      if (p.phase != last_ && p.phase != board::Phase::kDone && p.phase != board::Phase::kFailed)
        std::fprintf(out_, "%s\n", std::string(PhaseName(p.phase)).c_str());
      last_ = p.phase;
      std::fflush(out_);
      return;
    }
    constexpr int kWidth = 30;
    const int filled = p.bytesTotal ? static_cast<int>(p.bytesDone * kWidth / p.bytesTotal) : 0;
    std::fprintf(out_, "\r%-10s [%s%s] %s / %s bytes ", std::string(PhaseName(p.phase)).c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(),
                 Grouped(p.bytesDone).c_str(), Grouped(p.bytesTotal).c_str());
    std::fflush(out_);
    drawn_ = true;
  }
  // The bar's line ended, before what follows it.
  void End() {
    if (drawn_) std::fputc('\n', out_);
    drawn_ = false;
  }

 private:
  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  board::Phase last_ = board::Phase::kFailed;
};

// Whether the port is there: a path that is not a serial port is bad
// input (UsageError), one that cannot be reached a failure (said, false).
// Nothing is opened: an open would reset the board once more.
bool PortThere(const std::string& path) {
  try {
    live::CheckSerialPortPath(path);
    return true;
  } catch (const live::SerialPortError& e) {
    if (e.error() == 0) throw UsageError("--upload: " + std::string(e.what()));
    std::fprintf(stderr, "runline-export: %s\n", Spoken(e.what()).c_str());
    return false;
  }
}

// How the write went, as it is said when it succeeded.
std::string Written(const cli::UploadReport& r) {
  const auto& sig = r.signature;
  char text[160];
  std::snprintf(text, sizeof text, ", signature %02X %02X %02X (%s); %s bytes written and verified in %.1f s",
                sig[0], sig[1], sig[2], board::ChipOfSignature(sig).c_str(), Grouped(r.bytes).c_str(),
                static_cast<double>(r.milliseconds) / 1000);
  const std::string at = r.baud ? " at " + Grouped(static_cast<std::size_t>(r.baud)) + " baud" : "";
  return "the bootloader answered" + at + text;
}

}  // namespace

int UploadShow(const ExportOptions& o, const std::atomic<bool>& stop) {
  const board::Board& b = BoardOf(o);
  if (!PortThere(*o.uploadPort)) return 1;
  const std::vector<std::uint8_t> image = BoardImageOf(ShowStream(RequestOf(o)), o);
  const std::string what =
      o.pattern ? "the player and the test pattern" : "the player, the settings and the show";
  std::printf("%s\n", Spoken(std::string(b.title) + " on " + Quoted(*o.uploadPort) + ": " +
                             Grouped(image.size()) + " bytes of " + Grouped(b.flashBytes) + " (" + what + ")")
                          .c_str());
  ProgressLine line(stdout);
  try {
    const cli::UploadReport r = cli::UploadToBoard(
        *o.uploadPort, b, image, [&](const board::Progress& p) { line.Show(p); }, &stop);
    line.End();
    std::printf("%s\n", Spoken(Written(r)).c_str());
    return 0;
  } catch (const cli::UploadError& e) {
    line.End();
    std::fflush(stdout);
    std::fprintf(stderr, "runline-export: %s\n", Spoken(e.what()).c_str());
    return 1;
  }
}

}  // namespace runline
