#include "web/web_host.h"

#include "app/moments.h"
#include "app/sequencer.h"
#include "matrix/matrix.h"

namespace runline {

WebHost::WebHost() {
  // The sign opens dark: margin cleared, nothing drawn.
  for (std::size_t i = 0; i < kMarginEnd; ++i) show_.Columns[i] = 0;
}

// Rounded, not truncated: a wake-up time handed out by NextWakeMs comes back
// as the same time point, so a timer that goes off on time is never early.
WebHost::Clock::time_point WebHost::At(double ms) {
  return Clock::time_point(
      std::chrono::round<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

void WebHost::Press(double nowMs) {
  EndPause(nowMs);
  handlerAt_ = At(nowMs);
  HandleClick(show_);
}

void WebHost::PlayEffect(int effect, double nowMs) {
  EndPause(nowMs);
  handlerAt_ = At(nowMs);
  TakeOver(show_, SnapshotOfEffect(effect));
  current_ = effect;
  ++labelVersion_;
}

void WebHost::NextEffect(double nowMs) {
  const int next = EffectOfStep(show_.Step) + 1;
  if (next <= kLabelCount) PlayEffect(next, nowMs);
}

void WebHost::PreviousEffect(double nowMs) {
  const int previous = EffectOfStep(show_.Step) - 1;
  if (previous >= 1) PlayEffect(previous, nowMs);
}

void WebHost::TogglePause(double nowMs) {
  if (!schedule_.Resume(At(nowMs))) schedule_.Pause(At(nowMs));
}

void WebHost::EndPause(double nowMs) { schedule_.Resume(At(nowMs)); }

bool WebHost::Fire(double nowMs) {
  const Clock::time_point now = At(nowMs);
  if (!schedule_.Ticking() || now < schedule_.grid().NextWake()) return false;
  handlerAt_ = schedule_.Take(now);
  HandleTimer(show_);
  return true;
}

std::optional<double> WebHost::NextWakeMs() const {
  if (!schedule_.Ticking()) return std::nullopt;
  return std::chrono::duration<double, std::milli>(schedule_.grid().NextWake().time_since_epoch()).count();
}

const DeviceCanvas* WebHost::Paint(int deviceWidth, int deviceHeight, bool full) {
  if (!canvas_ || canvas_->DeviceWidth() != deviceWidth || canvas_->DeviceHeight() != deviceHeight) {
    canvas_ = std::make_unique<DeviceCanvas>(deviceWidth, deviceHeight);
    PaintFrame(show_.Drawn, *canvas_);
  } else if (full) {
    PaintFrame(show_.Drawn, *canvas_);
  } else if (show_.Drawn != painted_) {
    PaintFrameChanges(painted_, show_.Drawn, *canvas_);
  } else {
    return nullptr;
  }
  painted_ = show_.Drawn;
  return canvas_.get();
}

void WebHost::RestartTimer(std::uint32_t intervalMs) { schedule_.Restart(handlerAt_, intervalMs); }

void WebHost::ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) {
  schedule_.Continue(handlerAt_, intervalMs, std::chrono::milliseconds(nextTickInMs));
}

void WebHost::SetLabelBackground(int label, SysColor color) {
  looks_.at(static_cast<std::size_t>(label)).background = color;
  if (color == SysColor::clHighlight) current_ = label;
  ++labelVersion_;
}

void WebHost::SetLabelTextColor(int label, SysColor color) {
  looks_.at(static_cast<std::size_t>(label)).text = color;
  ++labelVersion_;
}

void WebHost::ShowException(std::string_view message) {
  lastError_.assign(message);
  ++errorCount_;
}

}  // namespace runline
