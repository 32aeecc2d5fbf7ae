// runline: the window of the running-line demonstration.
#include <QApplication>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/phrases.h"
#include "live/output.h"
#include "window/form1.h"
#include "window/live_mirror.h"

namespace {

constexpr const char* kUsage =
    "Usage: runline [--text MESSAGE | --phrases FILE] [--send URL [layout options]] [--version]\n"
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
    "  --send URL       also show the sign on a network LED controller, as the window\n"
    "                   shows it: ddp://HOST[:PORT] (DDP, port 4048),\n"
    "                   e131://HOST[:PORT][?universe=N] (E1.31, port 5568, first\n"
    "                   universe 1) or e131://multicast[?universe=N]; a failure to\n"
    "                   send shows in the title bar and the show goes on\n"
    "\n"
    "The layout of the controller's pixels, with --send:\n";

constexpr const char* kUsageEnd = "\nFor the show without a window, see runline-export --help.\n";

// Bad input: one line, status 2, no window.
[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "runline: %s\n", message.c_str());
  std::exit(2);
}

// --send URL and the layout options, taken out of the arguments; the rest
// is left for Qt. Throws LiveError for a bad one.
std::optional<runline::live::LiveSettings> TakeSendOptions(std::vector<char*>& argv) {
  using namespace runline::live;
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  std::optional<std::string> url;
  std::optional<std::string> layoutOption;
  LiveSettings settings;
  std::vector<char*> rest{argv[0]};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::size_t at = i;
    if ((args[i] == "--text" || args[i] == "--phrases") && i + 1 < args.size()) {
      rest.push_back(argv[i + 1]);  // the words, whatever they say
      rest.push_back(argv[i + 2]);
      ++i;
    } else if (args[i] == "--send" || args[i].starts_with("--send=")) {
      if (args[i] == "--send" && i + 1 >= args.size()) throw LiveError("--send: a URL is missing");
      url = args[i] == "--send" ? args[++i] : args[i].substr(7);
    } else if (ParseLayoutOption(args, i, settings.layout)) {
      layoutOption = args[at].substr(0, args[at].find('='));
    } else {
      rest.push_back(argv[i + 1]);
    }
  }
  argv = rest;
  if (!url) {
    if (layoutOption) throw LiveError(*layoutOption + " applies to --send only");
    return std::nullopt;
  }
  try {
    settings.target = ParseLiveUrl(*url);
  } catch (const LiveError& e) {
    throw LiveError(std::string("--send: ") + e.what());
  }
  return settings;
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
      std::fwrite(runline::live::LayoutOptionsHelp().data(), 1, runline::live::LayoutOptionsHelp().size(),
                  stdout);
      std::fputs(kUsageEnd, stdout);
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
  std::vector<char*> args(argv, argv + argc);
  std::unique_ptr<runline::live::LiveOutput> output;
  try {
    // The controller's address is resolved before the window opens: a
    // wrong one is a usage error, and nothing has been sent.
    if (const auto settings = TakeSendOptions(args)) {
      std::string warning;
      output = std::make_unique<runline::live::LiveOutput>(*settings, warning);
      if (!warning.empty()) std::fprintf(stderr, "runline: %s\n", warning.c_str());
    }
  } catch (const runline::live::LiveError& e) {
    Refuse(e.what());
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

  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  QApplication app(qtArgc, args.data());
  try {
    runline::TForm1 form;
    if (phrases) form.UseWords(*phrases);
    std::unique_ptr<runline::LiveMirror> mirror;
    if (output) {
      mirror = std::make_unique<runline::LiveMirror>(
          form, std::make_unique<runline::live::LiveSender>(std::move(output)));
      runline::QuitOnStopSignals(&app);
    }
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    // The window never opened: say why where the person looks, and fail.
    std::fprintf(stderr, "runline: %s\n", e.what());
    QMessageBox::critical(nullptr, "runline", QString::fromUtf8(e.what()));
  }
  return 1;
}
