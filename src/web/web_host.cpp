#include "web/web_host.h"

#include <utility>

#include "app/phrases.h"
#include "app/show_file.h"
#include "matrix/matrix.h"

namespace runline {

WebHost::WebHost() = default;

// Rounded, not truncated: a wake-up time handed out by NextWakeMs comes back
// as the same time point, so a timer that goes off on time is never early.
WebHost::Clock::time_point WebHost::At(double ms) {
  lastNow_ =
      Clock::time_point(std::chrono::round<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
  return lastNow_;
}

std::string WebHost::UseText(std::string_view utf8, double nowMs, bool start) {
  try {
    player_.UsePhrases(PhrasesOfMessage(utf8), At(nowMs));
  } catch (const MessageError& e) {
    return e.what();
  }
  if (start) player_.Press(At(nowMs));
  return {};
}

std::string WebHost::UseShow(std::string_view utf8, double nowMs, bool start) {
  std::shared_ptr<const ShowFile> file;
  try {
    // The page has no file: its errors name the query's part instead.
    file = std::make_shared<const ShowFile>(ParseShowFile(utf8, "show"));
  } catch (const ShowFileError& e) {
    return e.what();
  }
  player_.UseShowFile(std::move(file), At(nowMs));
  if (start) player_.Press(At(nowMs));
  return {};
}

std::optional<double> WebHost::NextWakeMs() const {
  const auto wake = player_.NextWake();
  if (!wake) return std::nullopt;
  return std::chrono::duration<double, std::milli>(wake->time_since_epoch()).count();
}

const DeviceCanvas* WebHost::Paint(int deviceWidth, int deviceHeight, bool full) {
  const Frame& picture = player_.Picture();
  if (!canvas_ || canvas_->DeviceWidth() != deviceWidth || canvas_->DeviceHeight() != deviceHeight) {
    canvas_ = std::make_unique<DeviceCanvas>(deviceWidth, deviceHeight);
    PaintFrame(picture, *canvas_);
  } else if (full) {
    PaintFrame(picture, *canvas_);
  } else if (picture != painted_) {
    PaintFrameChanges(painted_, picture, *canvas_);
  } else {
    return nullptr;
  }
  painted_ = picture;
  return canvas_.get();
}

}  // namespace runline
