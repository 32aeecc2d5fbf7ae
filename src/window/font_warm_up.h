// Reading the system's font configuration is the largest part of the
// window's start that a bare Qt window does not have: Qt does it the first
// time it lays out text. This starts it on a second thread before Qt
// connects to the display, so the two overlap.
//
//   FontWarmUp fonts;            // first thing in main()
//   QApplication app(argc, argv);
//   fonts.Wait();                // before the first widget with text
#pragma once

#include <thread>

namespace runline {

class FontWarmUp {
 public:
  FontWarmUp();
  ~FontWarmUp() { Wait(); }
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace runline
