// runline: the window of the running-line demonstration.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "window/form1.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("runline %s\n", RUNLINE_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: runline [--version]\n"
          "Opens the window of the running-line demonstration; press \"Пуск\" to play the show.\n"
          "A click on a label plays the show from that effect; the right and left arrows jump\n"
          "to the next and the previous effect; P or Pause pauses and resumes.\n"
          "For the show without a window, see runline-export --help.\n");
      return 0;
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

  QApplication app(argc, argv);
  try {
    runline::TForm1 form;
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    // The window never opened: say why where the person looks, and fail.
    std::fprintf(stderr, "runline: %s\n", e.what());
    QMessageBox::critical(nullptr, "runline", QString::fromUtf8(e.what()));
  }
  return 1;
}
