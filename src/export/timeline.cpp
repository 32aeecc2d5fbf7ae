#include "export/timeline.h"

#include <algorithm>
#include <stdexcept>

#include "app/virtual_clock.h"

namespace runline {

namespace {
void AddChange(std::vector<FrameAt>& changes, std::int64_t t, const Frame& frame) {
  if (!changes.empty() && changes.back().frame == frame) return;
  if (!changes.empty() && changes.back().t == t) {
    changes.back().frame = frame;  // two pictures at one moment: the later one is seen
    if (changes.size() > 1 && changes[changes.size() - 2].frame == frame) changes.pop_back();
    return;
  }
  changes.push_back({t, frame});
}
}  // namespace

std::int64_t PlayPictures(const std::vector<std::int64_t>& presses,
                          const std::function<void(std::int64_t t, const Frame& frame)>& picture,
                          const ShowPhrases* phrases) {
  PlayOptions options;
  options.presses = presses;
  options.phrases = phrases;
  options.onPress = picture;
  std::int64_t lastTick = 0;
  const bool ended = PlayShow(options, [&](const TickRecord& r) {
    picture(r.t, *r.frame);
    lastTick = r.t;
  });
  if (!ended) throw std::runtime_error("the show did not end within 10 minutes after the last press");
  return lastTick;
}

ShowTimeline RecordTimeline(const std::vector<std::int64_t>& presses, const ShowPhrases* phrases) {
  ShowTimeline tl;
  tl.lastTick = PlayPictures(
      presses, [&](std::int64_t t, const Frame& frame) { AddChange(tl.changes, t, frame); }, phrases);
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
  part.changes.push_back({0, PictureAt(timeline, from)});
  for (const FrameAt& c : timeline.changes) {
    if (c.t > from && (!until || c.t < *until)) part.changes.push_back({c.t - from, c.frame});
  }
  part.lastTick = (until ? *until : timeline.lastTick) - from;
  if (until) part.endsAt = *until - from;
  return part;
}

}  // namespace runline
