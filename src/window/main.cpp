// runline: the window of the running-line demonstration.
#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "live/output.h"
#include "window/form1.h"
#include "window/language.h"
#include "window/live_mirror.h"

namespace {

void PrintUsage() {
  using runline::OptionsHelp, runline::Program, runline::Section;
  const std::string usage =
      "Usage: runline [--text MESSAGE | --phrases FILE | --show FILE] [--send URL [layout options]]\n"
      "               [--version]\n"
      "Opens the window of the running-line demonstration; press \"Пуск\" to play the show.\n"
      "A click on a label plays the show from that effect; the right and left arrows jump\n"
      "to the next and the previous effect; P or Pause pauses and resumes; T or a\n"
      "double-click on the sign asks for your own words; Ctrl+O opens a show file.\n"
      "With a show file, \"Пуск\" plays its items, the arrows go from item to item, a\n"
      "label plays the first item of its effect, and a change to the file is taken.\n"
      "\n" +
      OptionsHelp(Program::kWindow, Section::kOptions) + OptionsHelp(Program::kWindow, Section::kLive) +
      "\nThe layout of the controller's pixels, with --send:\n" +
      OptionsHelp(Program::kWindow, Section::kLayout) +
      "\nQt's own options (-platform NAME, -style NAME, -reverse, ...) are passed to Qt.\n"
      "For the show without a window, see runline-export --help.\n";
  std::fputs(usage.c_str(), stdout);
}

// Bad input: one line, status 2, no window.
[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "runline: %s\n", runline::Spoken(message).c_str());
  std::exit(2);
}

// Qt's own options, which every Qt program takes ("-platform offscreen",
// "-style=fusion", "-reverse"): they go to Qt, the rest to our table.
struct QtOption {
  std::string_view name;
  bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"-platform", true},        {"-platformpluginpath", true},
    {"-platformtheme", true},   {"-plugin", true},
    {"-qwindowgeometry", true}, {"-qwindowicon", true},
    {"-qwindowtitle", true},    {"-session", true},
    {"-display", true},         {"-style", true},
    {"-stylesheet", true},      {"-reverse", false},
    {"-widgetcount", false},
};

struct SplitArgs {
  std::vector<std::string> ours;
  std::vector<char*> qt;  // argv[0] first
  bool platformGiven = false;
};

SplitArgs SplitQtOptions(int argc, char** argv) {
  SplitArgs split;
  split.qt.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const std::string_view name = arg.substr(0, arg.find('='));
    const auto qt = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                 [&](const QtOption& q) { return q.name == name; });
    if (qt == std::end(kQtOptions)) {
      split.ours.emplace_back(arg);
      continue;
    }
    split.platformGiven |= name == "-platform";
    split.qt.push_back(argv[i]);
    if (qt->takesValue && name.size() == arg.size() && i + 1 < argc) split.qt.push_back(argv[++i]);
  }
  return split;
}

// The options, read before anything else; --help and --version answered.
runline::CommandLine TakeOptions(const std::vector<std::string>& args) {
  runline::CommandLine o;
  try {
    o = runline::ParseWindowArgs(args);
  } catch (const runline::UsageError& e) {
    Refuse(e.what());
  }
  if (o.help) {
    PrintUsage();
    std::exit(0);
  }
  if (o.version) {
    std::printf("runline %s\n", RUNLINE_VERSION);
    std::exit(0);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  SplitArgs args = SplitQtOptions(argc, argv);
  const runline::CommandLine options = TakeOptions(args.ours);
  std::unique_ptr<runline::live::LiveOutput> output;
  if (options.live) {
    // The controller's address is resolved before the window opens: a
    // wrong one is a usage error, and nothing has been sent.
    try {
      std::string warning;
      output = std::make_unique<runline::live::LiveOutput>(
          runline::live::LiveSettings{*options.live, options.layout, {}}, warning);
      if (!warning.empty()) std::fprintf(stderr, "runline: %s\n", runline::Spoken(warning).c_str());
    } catch (const runline::live::LiveError& e) {
      Refuse(e.what());
    }
  }

  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if ((!display || !*display) && (!wayland || !*wayland) && (!platform || !*platform) &&
      !args.platformGiven) {
    const std::string why = runline::Spoken(
        "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "try 'xvfb-run runline', or runline-export for the show without a window");
    std::fprintf(stderr, "runline: %s\n", why.c_str());
    return 1;
  }

  // Qt is given its own options alone: every other argument was the table's.
  int qtArgc = static_cast<int>(args.qt.size());
  args.qt.push_back(nullptr);
  QApplication app(qtArgc, args.qt.data());
  runline::UseLanguage(options.language.value_or(runline::SystemLanguage()));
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
    std::fprintf(stderr, "runline: %s\n", runline::Spoken(e.what()).c_str());
    QMessageBox::critical(nullptr, "runline", runline::Said(e.what()));
  }
  return 1;
}
