#include "encode/timeline.h"

#include <algorithm>
#include <stdexcept>

#include "app/virtual_clock.h"

namespace runline {

void ChangeStream::Picture(std::int64_t t, const Frame& frame) {
  const Frame* shown = last_ ? &last_->frame : before_ ? &*before_ : nullptr;
  if (shown && *shown == frame) return;
  if (last_ && last_->t == t) {
    // Two pictures at one moment: the later one is seen, and it may be the
    // one before after all.
    last_->frame = frame;
    if (before_ && *before_ == frame) last_.reset();
    return;
  }
  if (last_) {
    out_(*last_);
    before_ = last_->frame;
  }
  last_ = FrameAt{t, frame};
}

void ChangeStream::Finish() {
  if (last_) out_(*last_);
  last_.reset();
}

void PartStream::Change(const FrameAt& change) {
  if (change.t <= part_.from) {
    atFrom_ = change.frame;
    return;
  }
  if (!started_) Finish();
  if (!part_.until || change.t < *part_.until) out_({change.t - part_.from, change.frame});
}

void PartStream::Finish() {
  if (started_) return;
  started_ = true;
  out_({0, atFrom_});
}

std::int64_t PlayPictures(const std::vector<std::int64_t>& presses, const PictureSink& picture,
                          const ShowPhrases* phrases, std::vector<std::string>* raised,
                          std::shared_ptr<const ShowFile> show) {
  PlayOptions options;
  options.presses = presses;
  options.phrases = phrases;
  options.show = std::move(show);
  options.onPicture = picture;
  std::int64_t lastTick = 0;
  VirtualClock clock;
  const bool ended = PlayShow(
      options,
      [&](const TickRecord& r) {
        picture(r.t, *r.frame);
        lastTick = r.t;
      },
      &clock);
  if (raised) *raised = clock.exceptions();
  if (!ended)
    throw std::runtime_error("the show did not end within " + PlayLimitText() + " after the last press");
  return lastTick;
}

ShowTimeline RecordTimeline(const std::vector<std::int64_t>& presses, const ShowPhrases* phrases) {
  ShowTimeline tl;
  ChangeStream changes([&](const FrameAt& c) { tl.changes.push_back(c); });
  tl.lastTick = PlayPictures(
      presses, [&](std::int64_t t, const Frame& frame) { changes.Picture(t, frame); }, phrases);
  changes.Finish();
  return tl;
}

const Frame& PictureAt(const ShowTimeline& timeline, std::int64_t t) {
  static const Frame kBlank{};
  const auto& c = timeline.changes;
  auto it = std::upper_bound(c.begin(), c.end(), t, [](std::int64_t v, const FrameAt& f) { return v < f.t; });
  if (it == c.begin()) return kBlank;
  return std::prev(it)->frame;
}

ShowTimeline PartOf(const ShowTimeline& timeline, std::int64_t from, std::optional<std::int64_t> until) {
  ShowTimeline part;
  PartStream stream({from, until}, [&](const FrameAt& c) { part.changes.push_back(c); });
  for (const FrameAt& c : timeline.changes) stream.Change(c);
  stream.Finish();
  part.lastTick = (until ? *until : timeline.lastTick) - from;
  if (until) part.endsAt = *until - from;
  return part;
}

}  // namespace runline
