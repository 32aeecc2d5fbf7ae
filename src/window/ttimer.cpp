#include "window/ttimer.h"

#include <QSocketNotifier>
#include <cstdint>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace runline {

TTimer::TTimer(QObject* parent, std::function<void()> onWake) : QObject(parent), onWake_(std::move(onWake)) {
#ifdef __linux__
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd_ >= 0) {
    notifier_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      std::uint64_t expirations = 0;
      if (read(timerFd_, &expirations, sizeof expirations) == sizeof expirations) onWake_();
    });
    return;
  }
#endif
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, [this] { onWake_(); });
}

TTimer::~TTimer() {
#ifdef __linux__
  // The notifier goes first: it must never watch a closed descriptor.
  delete notifier_;
  if (timerFd_ >= 0) close(timerFd_);
#endif
}

void TTimer::WakeAt(Clock::time_point when) {
#ifdef __linux__
  if (timerFd_ >= 0) {
    // steady_clock is CLOCK_MONOTONIC here; a deadline already past fires at once.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    at.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    if (at.it_value.tv_sec <= 0 && at.it_value.tv_nsec <= 0) at.it_value.tv_nsec = 1;  // 0 would disarm
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &at, nullptr);
    return;
  }
#endif
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
  wake_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void TTimer::Disarm() {
#ifdef __linux__
  if (timerFd_ >= 0) {
    const itimerspec never{};
    timerfd_settime(timerFd_, 0, &never, nullptr);
    return;
  }
#endif
  wake_.stop();
}

}  // namespace runline
