// runline: the window of the running-line demonstration.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/live_options.h"
#include "live/output.h"
#include "window/form1.h"
#include "window/live_mirror.h"

namespace {

void PrintUsage() {
  std::string usage =
      "Usage: runline [--text MESSAGE | --phrases FILE | --show FILE] [--send URL [layout options]]\n"
      "               [--version]\n"
      "Opens the window of the running-line demonstration; press \"Пуск\" to play the show.\n"
      "A click on a label plays the show from that effect; the right and left arrows jump\n"
      "to the next and the previous effect; P or Pause pauses and resumes; T or a\n"
      "double-click on the sign asks for your own words; Ctrl+O opens a show file.\n"
      "With a show file, \"Пуск\" plays its items, the arrows go from item to item, a\n"
      "label plays the first item of its effect, and a change to the file is taken.\n"
      "\n";
  usage += runline::WordsHelp();
  usage +=
      "  --send URL            also show the sign on a network LED controller, as the\n"
      "                        window shows it; a failure to send shows in the title\n"
      "                        bar and the show goes on. URL is one of\n";
  usage += runline::LiveUrlsHelp();
  usage += "\nThe layout of the controller's pixels, with --send:\n";
  usage += runline::live::LayoutOptionsHelp();
  usage += "\nFor the show without a window, see runline-export --help.\n";
  std::fputs(usage.c_str(), stdout);
}

// Bad input: one line, status 2, no window.
[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "runline: %s\n", message.c_str());
  std::exit(2);
}

// The options runline shares with runline-export taken out of the
// arguments; --help and --version answered; the rest is left for Qt
// (-platform, -style, ...).
runline::SharedOptions TakeOptions(std::vector<char*>& argv) {
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  runline::SharedOptions o;
  std::vector<char*> rest{argv[0]};
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--version") {
        std::printf("runline %s\n", RUNLINE_VERSION);
        std::exit(0);
      }
      if (args[i] == "--help" || args[i] == "-h") {
        PrintUsage();
        std::exit(0);
      }
      if (!runline::TakeSharedOption(args, i, "--send", o)) rest.push_back(argv[i + 1]);
    }
  } catch (const runline::UsageError& e) {
    Refuse(e.what());
  }
  if (!o.live && o.layoutOption) Refuse(*o.layoutOption + " applies to --send only");
  try {
    runline::CheckLiveLayout(o);
  } catch (const runline::UsageError& e) {
    Refuse(e.what());
  }
  argv = rest;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const runline::SharedOptions options = TakeOptions(args);
  std::unique_ptr<runline::live::LiveOutput> output;
  if (options.live) {
    // The controller's address is resolved before the window opens: a
    // wrong one is a usage error, and nothing has been sent.
    try {
      std::string warning;
      output = std::make_unique<runline::live::LiveOutput>(
          runline::live::LiveSettings{*options.live, options.layout, {}}, warning);
      if (!warning.empty()) std::fprintf(stderr, "runline: %s\n", warning.c_str());
    } catch (const runline::live::LiveError& e) {
      Refuse(e.what());
    }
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
    if (options.phrases) form.UseWords(*options.phrases);
    if (options.show) form.UseShowFile(options.show, QString::fromStdString(*options.showPath));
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
