// The show as a list of picture changes on the virtual clock: what the sign
// shows at any moment, for the picture formats.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/phrases.h"
#include "app/show_file.h"
#include "matrix/columns.h"

namespace runline {

struct FrameAt {
  std::int64_t t = 0;  // ms since the first press
  Frame frame{};
};

struct ShowTimeline {
  // Each entry is a picture that differs from the one before; the first is
  // the blank sign drawn by the first press at 0.
  std::vector<FrameAt> changes;
  std::int64_t lastTick = 0;  // the time of the show's last tick
  // A part of the show (see PartOf): when its last picture gives way. None:
  // the last picture stays for good.
  std::optional<std::int64_t> endsAt;
};

// Plays the show with these presses, handing over each picture drawn (at a
// press and at every tick) in time order; returns the time of the last tick.
// Throws std::runtime_error when the show does not end.
// `phrases`: the words on the sign (null: the built-in ones); `show`: a show
// file played instead of the built-in show. `raised`, when given, gets what
// the effects raised on the way (the show went on).
using PictureSink = std::function<void(std::int64_t t, const Frame& frame)>;
std::int64_t PlayPictures(const std::vector<std::int64_t>& presses, const PictureSink& picture,
                          const ShowPhrases* phrases = nullptr, std::vector<std::string>* raised = nullptr,
                          std::shared_ptr<const ShowFile> show = nullptr);

using ChangeSink = std::function<void(const FrameAt& change)>;

// The changes among pictures drawn in time order (as PlayPictures hands
// them over), handed on as they come: a change goes on once a later moment
// shows that it stays. Of two pictures at one moment the later one is seen.
class ChangeStream {
 public:
  explicit ChangeStream(ChangeSink out) : out_(std::move(out)) {}
  void Picture(std::int64_t t, const Frame& frame);
  // Hands on the last change.
  void Finish();

 private:
  ChangeSink out_;
  std::optional<FrameAt> last_;  // not handed on yet
  std::optional<Frame> before_;  // the change handed on last
};

// Plays the show with these presses and keeps its picture changes.
ShowTimeline RecordTimeline(const std::vector<std::int64_t>& presses, const ShowPhrases* phrases = nullptr);

// The picture last drawn at or before `t` (a change at exactly `t` counts).
const Frame& PictureAt(const ShowTimeline& timeline, std::int64_t t);

// The show from `from` to `until` with its times counted from `from`: first
// the picture shown at `from`, then the changes before `until`. Without
// `until` it runs to the end and its last picture stays.
struct ShowPart {
  std::int64_t from = 0;
  std::optional<std::int64_t> until;
};
ShowTimeline PartOf(const ShowTimeline& timeline, std::int64_t from, std::optional<std::int64_t> until);

// The changes of a part as they come, from the show's changes as they come.
class PartStream {
 public:
  PartStream(const ShowPart& part, ChangeSink out) : part_(part), out_(std::move(out)) {}
  void Change(const FrameAt& change);
  void Finish();

 private:
  ShowPart part_;
  ChangeSink out_;
  Frame atFrom_{};  // the picture at `from` so far
  bool started_ = false;
};

}  // namespace runline
