// runline: the window of the running-line demonstration.
#include <QApplication>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <string>

#include "app/phrases.h"
#include "window/form1.h"

namespace {

constexpr const char* kUsage =
    "Usage: runline [--text MESSAGE | --phrases FILE] [--version]\n"
    "Opens the window of the running-line demonstration; press \"Пуск\" to play the show.\n"
    "A click on a label plays the show from that effect; the right and left arrows jump\n"
    "to the next and the previous effect; P or Pause pauses and resumes; T or a\n"
    "double-click on the sign asks for your own words.\n"
    "\n"
    "  --text MESSAGE   the sign says MESSAGE in every effect that shows a phrase:\n"
    "                   1 to 16 characters, printable ASCII (small Latin letters are\n"
    "                   drawn as capitals) and the Cyrillic letters А-я; the font has\n"
    "                   no Ё, so Ё and ё are drawn as Е and е\n"
    "  --phrases FILE   one phrase per line (UTF-8) in the order of the show: effects\n"
    "                   1, 3, 9, 10, 11, 14, 15, 16 (first), 16 (second), 19; an empty\n"
    "                   line keeps the built-in phrase\n"
    "\n"
    "For the show without a window, see runline-export --help.\n";

// Bad input: one line, status 2, no window.
[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "runline: %s\n", message.c_str());
  std::exit(2);
}

runline::ShowPhrases ReadPhrases(const std::string& path) {
  constexpr std::size_t kLargest = 64 * 1024;  // ten short lines, not a book
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse("--phrases: cannot read " + path + ": " + std::strerror(errno));
  std::string text(kLargest + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kLargest)
    Refuse("--phrases: " + path + " is larger than 64 KB; a phrases file has ten lines");
  return runline::PhrasesOfFile(text, path);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<runline::ShowPhrases> phrases;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version") {
      std::printf("runline %s\n", RUNLINE_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--text" || arg == "--phrases") {
      if (i + 1 >= argc) Refuse(arg + ": a value is missing");
      if (phrases) Refuse(arg + ": give one of --text and --phrases, once");
      try {
        phrases = arg == "--text" ? runline::PhrasesOfMessage(argv[++i]) : ReadPhrases(argv[++i]);
      } catch (const runline::MessageError& e) {
        Refuse(arg + ": " + e.what());
      }
      continue;
    }
    // Anything else is left to QApplication (-platform, -style, ...).
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if ((!display || !*display) && (!wayland || !*wayland) && (!platform || !*platform)) {
    std::fprintf(stderr,
                 "runline: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "try 'xvfb-run runline', or runline-export for the show without a window\n");
    return 1;
  }

  QApplication app(argc, argv);
  try {
    runline::TForm1 form;
    if (phrases) form.UseWords(*phrases);
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    // The window never opened: say why where the person looks, and fail.
    std::fprintf(stderr, "runline: %s\n", e.what());
    QMessageBox::critical(nullptr, "runline", QString::fromUtf8(e.what()));
  }
  return 1;
}
