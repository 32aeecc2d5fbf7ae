#include "encode/show_stream.h"

#include "app/moments.h"

namespace runline {

ShowStream::ShowStream(const ShowRequest& o)
    : presses_(o.presses), phrases_(o.phrases), file_(o.show), span_(o.effects.has_value()) {
  if (!o.effects) return;
  part_.from = SpanOfEffect(o.effects->first, phrases_).startMs;
  // Effect 19's span ends with the show's last tick, after which its last
  // picture stays.
  if (o.effects->last < kLabelCount) part_.until = SpanOfEffect(o.effects->last, phrases_).endMs;
}

void ShowStream::Heard(const std::vector<std::string>& raised) const {
  if (played_) return;
  played_ = true;
  raised_ = raised;
}

bool ShowStream::Ticks(const std::function<void(const TickRecord&)>& onTick) const {
  PlayOptions play;
  play.presses = presses_;
  play.phrases = phrases_;
  play.show = file_;
  VirtualClock clock;
  const bool ended = PlayShow(
      play,
      [&](const TickRecord& r) {
        if (r.t >= part_.from && (!part_.until || r.t < *part_.until)) onTick(r);
      },
      &clock);
  Heard(clock.exceptions());
  return ended;
}

std::int64_t ShowStream::Pictures(const PictureSink& picture) const {
  std::vector<std::string> raised;
  const std::int64_t lastTick = PlayPictures(presses_, picture, phrases_, &raised, file_);
  Heard(raised);
  return lastTick;
}

FrameSource ShowStream::Frames() const {
  return FramesOfPictures([this](const PictureSink& picture) { Pictures(picture); },
                          span_ ? std::optional(part_) : std::nullopt);
}

}  // namespace runline
