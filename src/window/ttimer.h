// Timer1: the window's wake-up. It goes off at an absolute time, to the
// nanosecond where the kernel offers a timer (Qt's own timers round to whole
// milliseconds), so the show's deadlines are kept however long drawing took.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class QSocketNotifier;

namespace runline {

class TTimer : public QObject {
 public:
  using Clock = std::chrono::steady_clock;

  TTimer(QObject* parent, std::function<void()> onWake);
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  // Goes off once at `when` (at once if it has passed), replacing any earlier wake-up.
  void WakeAt(Clock::time_point when);
  void Disarm();

 private:
  std::function<void()> onWake_;
  int timerFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer wake_;  // where the kernel has no such timer
};

}  // namespace runline
