// The page's host: the show in a browser tab. The page's script brings the
// clock (performance.now(), in milliseconds) and the screen; the ticks, their
// deadlines, the catch-up rule, the labels and the picture are decided here,
// so that the page runs the same show as the window and the exporter.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/host.h"
#include "app/show.h"
#include "app/tick_grid.h"
#include "matrix/columns.h"
#include "web/device_canvas.h"

namespace runline {

class WebHost final : public Host {
 public:
  WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // "Пуск" pressed at `nowMs` (a pause ends).
  void Press(double nowMs);
  // Plays the show from effect N's moment (1 to kLabelCount), as the window
  // does on a click on label N: the show started at 0 is played on the
  // virtual clock up to that moment and carries on here. A pause ends.
  void PlayEffect(int effect, double nowMs);
  // The next and the previous effect of the one under way; nothing past
  // either end. Before any press, the next effect is the first.
  void NextEffect(double nowMs);
  void PreviousEffect(double nowMs);
  // P or Pause: nothing ticks until the next press of the key, then the tick
  // that was due comes after what was left of its interval. Nothing to
  // pause before the first press.
  void TogglePause(double nowMs);
  bool Paused() const { return schedule_.Paused(); }
  // The page's timer went off at `nowMs`: runs the tick that is due, if any.
  // False when it woke too early (it then waits for NextWakeMs()).
  bool Fire(double nowMs);
  // When the next tick may run, or nothing while the timer is off.
  std::optional<double> NextWakeMs() const;

  // The picture for a screen of deviceWidth x deviceHeight pixels: only the
  // LEDs that changed since the last call are painted, all of them when the
  // size changed or the screen was cleared (`full`). Null when the screen
  // already shows the last picture.
  const DeviceCanvas* Paint(int deviceWidth, int deviceHeight, bool full = false);

  const std::array<LabelLook, kLabelCount + 1>& labels() const { return looks_; }
  // The label of the effect that plays: the one highlighted last (0: none yet).
  int CurrentLabel() const { return current_; }
  // Grows whenever a label's look changes, so the page restyles only then.
  std::uint32_t LabelVersion() const { return labelVersion_; }
  // The last error a handler raised, and how many there were.
  const std::string& LastError() const { return lastError_; }
  std::uint32_t ErrorCount() const { return errorCount_; }

  Show& show() { return show_; }
  const Show& show() const { return show_; }

  void RestartTimer(std::uint32_t intervalMs) override;
  void ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) override;
  void SetLabelBackground(int label, SysColor color) override;
  void SetLabelTextColor(int label, SysColor color) override;
  // The picture is painted once per animation frame from the picture drawn
  // last (Paint), never inside a handler.
  Canvas* ImageCanvas() override { return nullptr; }
  void ShowException(std::string_view message) override;

 private:
  using Clock = TickGrid::Clock;
  static Clock::time_point At(double ms);
  void EndPause(double nowMs);

  Show show_{*this};
  TickSchedule schedule_;
  // The moment the running handler stands for: a restart inside a tick
  // starts its period at that tick's deadline, as in the window.
  Clock::time_point handlerAt_{};

  std::array<LabelLook, kLabelCount + 1> looks_ = InitialLabelLooks();
  int current_ = 0;
  std::uint32_t labelVersion_ = 0;
  std::string lastError_;
  std::uint32_t errorCount_ = 0;

  std::unique_ptr<DeviceCanvas> canvas_;
  Frame painted_{};
};

}  // namespace runline
