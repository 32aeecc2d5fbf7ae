// The main window: the sign, the 19 effect labels and the start button, on a
// timer that keeps the show's nominal pace.
#pragma once

#include <QKeyEvent>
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
  // While paused nothing ticks; the resume keeps what was left of the
  // period. A restart while paused waits for the resume.
  void Pause();
  void Resume();
  bool Paused() const { return schedule_.Paused(); }
  bool Enabled() const { return schedule_.Enabled(); }
  std::uint32_t Interval() const { return schedule_.Interval(); }
  SteadyClock::time_point NextDeadline() const { return schedule_.grid().Due(); }

  // Sees every tick: when it was due and when it ran (for benchmarks).
  std::function<void(SteadyClock::time_point due, SteadyClock::time_point ran)> observer;

 private:
  void Schedule();
  void Fire();
  void Disarm();

  std::function<void()> onTick_;
  // The wake-up: a kernel timer set to the deadline to the nanosecond where
  // there is one (Qt's timers round to whole milliseconds), else a QTimer.
  int timerFd_ = -1;
  QTimer wake_;
  TickSchedule schedule_;
  // While a tick runs: the moment it stood for. A new interval set by the
  // tick starts its period there, so the lateness of the tick is not added
  // to the show at every change of pace.
  std::optional<SteadyClock::time_point> tickDue_;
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

  // Any effect on demand, over the show's moments (app/moments.h): a click
  // on label N, or -> and <-, plays the show from effect N's moment. P and
  // the Pause key stop the show where it stands and go on from there; a
  // show started by a click, a key or "Пуск" always plays.
  void PlayEffect(int effect);
  void NextEffect();
  void PreviousEffect();
  void TogglePause();
  bool Paused() const { return Timer1->Paused(); }
  // The effect under way; 0 before the first press.
  int CurrentEffect() const;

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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyLook(int k);
  void ShowDrawnPicture();
  bool HandleKey(const QKeyEvent& key);
  void EndPause();
  int LabelOf(const QObject* object) const;

  Show show_{*this};
  std::array<LabelLook, kLabelCount + 1> looks_ = InitialLabelLooks();
  std::uint64_t shownDrawCount_ = 0;
  QPointer<QMessageBox> errorBox_;
  bool centred_ = false;
  int pressedLabel_ = 0;  // the label a mouse button went down on
};

QIcon RunlineIcon();

}  // namespace runline
