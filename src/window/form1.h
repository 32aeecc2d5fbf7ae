// The main window: the sign, the 19 effect labels and the start button, on a
// timer that keeps the show's nominal pace.
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <optional>

#include "app/host.h"
#include "app/show.h"
#include "app/tick_grid.h"
#include "matrix/canvas.h"
#include "matrix/matrix.h"

namespace runline {

using SteadyClock = std::chrono::steady_clock;

// Image1: the sign's bitmap, shown pixel for pixel and never smoothed.
class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);
  // Brings the bitmap to this picture (only the LEDs that changed are
  // painted) and asks for a repaint, at most once per screen refresh.
  void ShowFrame(const Frame& frame);
  // Image1's bitmap as a Qt image (shares the pixels).
  QImage Picture() const;
  int paintCount() const { return paintCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void RequestRepaint();

  PixelCanvas bitmap_{kImageWidth, kImageHeight};
  Frame painted_{};
  bool repaintPending_ = false;
  SteadyClock::time_point lastPaint_{};
  int paintCount_ = 0;
};

// Timer1: ticks on absolute deadlines. After a restart with interval I the
// ticks are due at restart + I, + 2I, ...; a late tick does not push the
// later ones back, so time spent drawing never stretches the show.
class TTimer : public QObject {
 public:
  TTimer(QObject* parent, std::function<void()> onTick);
  ~TTimer() override;

  // The period starts now (the show's timer rule decides when).
  void Restart(std::uint32_t intervalMs);
  // Runs with this interval, the next tick `nextTickIn` from now.
  void Continue(std::uint32_t intervalMs, SteadyClock::duration nextTickIn);
  bool Enabled() const { return enabled_; }
  std::uint32_t Interval() const { return interval_; }
  SteadyClock::time_point NextDeadline() const { return grid_.Due(); }

  // Sees every tick: when it was due and when it ran (for benchmarks).
  std::function<void(SteadyClock::time_point due, SteadyClock::time_point ran)> observer;

 private:
  void Schedule();
  void Fire();

  std::function<void()> onTick_;
  // The wake-up: a kernel timer set to the deadline to the nanosecond where
  // there is one (Qt's timers round to whole milliseconds), else a QTimer.
  int timerFd_ = -1;
  QTimer wake_;
  TickGrid grid_;
  // While a tick runs: the moment it stood for. A new interval set by the
  // tick starts its period there, so the lateness of the tick is not added
  // to the show at every change of pace.
  std::optional<SteadyClock::time_point> tickDue_;
  std::uint32_t interval_ = 0;
  bool enabled_ = false;
};

class TForm1 : public QWidget, public Host {
 public:
  explicit TForm1(QWidget* parent = nullptr);

  TImage* Image1;
  QPushButton* Button2;
  std::array<QLabel*, kLabelCount + 1> StaticText{};  // StaticText[k] = label k; [0] unused
  TTimer* Timer1;

  void Button2Click();
  void Timer1Timer();

  Show& state() { return show_; }
  // The colour a system colour stands for in this window.
  QColor ColorOf(SysColor c) const;
  QMessageBox* errorBox() const { return errorBox_; }

  void RestartTimer(std::uint32_t intervalMs) override;
  void ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) override;
  void SetLabelBackground(int label, SysColor color) override;
  void SetLabelTextColor(int label, SysColor color) override;
  // The bitmap is brought up to date once at the end of each handler, from
  // the picture DrawMatrix drew last: only that picture is ever seen.
  Canvas* ImageCanvas() override { return nullptr; }
  void ShowException(std::string_view message) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyLook(int k);
  void ShowDrawnPicture();

  Show show_{*this};
  std::array<LabelLook, kLabelCount + 1> looks_ = InitialLabelLooks();
  std::uint64_t shownDrawCount_ = 0;
  QPointer<QMessageBox> errorBox_;
  bool centred_ = false;
};

QIcon RunlineIcon();

}  // namespace runline
