#include "app/moments.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/captions.h"
#include "app/show_script.h"
#include "app/virtual_clock.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

struct ShowMap {
  std::array<EffectSpan, kLabelCount + 1> spans{};
  std::array<std::uint8_t, kLastState + 2> effectOfStep{};  // Step 0..73
  // The tick that lit each label (counted from 1; label 1: 0, the press) and
  // the state whose body it ran; the number of the show's last tick.
  std::array<std::uint32_t, kLabelCount + 1> momentTick{};
  std::array<std::uint16_t, kLabelCount + 1> momentStep{};
  std::uint32_t lastTick = 0;
};

// Plays the show started at 0 once: when each label lights up, and which
// effect each value of Step belongs to.
ShowMap MapTheShow(const ShowPhrases* phrases) {
  ShowMap map;
  std::array<bool, kLabelCount + 1> lit{};
  std::array<bool, kLastState + 2> stepSeen{};
  int current = 1;
  lit[1] = true;  // at the press
  stepSeen[1] = true;
  map.effectOfStep[1] = 1;
  std::int64_t lastTick = 0;
  VirtualClock clock;
  clock.show().phrases = phrases;
  auto onTick = [&](const TickRecord& r) {
    for (int k = 2; k <= kLabelCount; ++k) {
      if ((r.labels >> k & 1u) && !lit[static_cast<std::size_t>(k)]) {
        lit[static_cast<std::size_t>(k)] = true;
        map.spans[static_cast<std::size_t>(k)].startMs = r.t;
        map.spans[static_cast<std::size_t>(k - 1)].endMs = r.t;
        map.momentTick[static_cast<std::size_t>(k)] = r.n;
        map.momentStep[static_cast<std::size_t>(k)] = r.step;
        current = k;
      }
    }
    const std::uint16_t step = clock.show().Step;
    if (stepSeen.at(step) && map.effectOfStep[step] != current) {
      throw std::logic_error("state " + std::to_string(step) + " belongs to two effects");
    }
    stepSeen[step] = true;
    map.effectOfStep[step] = static_cast<std::uint8_t>(current);
    lastTick = r.t;
    map.lastTick = r.n;
  };
  const bool ended = PlayShow(PlayOptions{}, onTick, &clock);
  if (!ended || current != kLabelCount) throw std::logic_error("the show did not reach its last effect");
  map.spans[kLabelCount].endMs = lastTick;
  return map;
}

// The map of each set of phrases played so far: only effect 1's length
// follows the words, but nothing here is assumed, it is seen.
const ShowMap& TheShow(const ShowPhrases* phrases) {
  static const ShowMap builtIn = MapTheShow(nullptr);
  if (!phrases || *phrases == BuiltInPhrases()) return builtIn;
  static std::vector<std::pair<ShowPhrases, ShowMap>> seen;
  for (const auto& [words, map] : seen) {
    if (words == *phrases) return map;
  }
  if (seen.size() == 16) seen.erase(seen.begin());  // a person trying many messages
  seen.emplace_back(*phrases, MapTheShow(phrases));
  return seen.back().second;
}

}  // namespace

EffectSpan SpanOfEffect(int effect, const ShowPhrases* phrases) {
  if (effect < 1 || effect > kLabelCount) throw std::out_of_range("no effect " + std::to_string(effect));
  return TheShow(phrases).spans[static_cast<std::size_t>(effect)];
}

std::string EffectTip(int effect, const ShowPhrases* phrases) {
  const std::int64_t tenths = (SpanOfEffect(effect, phrases).LengthMs() + 50) / 100;
  return std::string(kTipEffect) + std::to_string(effect) + std::string(kTipSeparator) +
         std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + std::string(kTipSeconds);
}

int EffectOfStep(std::uint16_t step) {
  if (step > kLastState + 1) return kLabelCount;
  return TheShow(nullptr).effectOfStep[step];
}

ShowSnapshot SnapshotAt(std::int64_t ms, const ShowPhrases* phrases) {
  if (ms < 0) throw std::out_of_range("a moment before the press");
  VirtualClock clock;
  clock.show().phrases = phrases;
  ShowScript<std::int64_t> script({0});
  script.EndAt(ms, true);  // what is due at the moment itself has happened
  for (;;) {
    const auto next = script.After(clock.Idle() ? std::nullopt : clock.NextTickAt());
    if (next.cue == Cue::kTick) {
      clock.RunTick();
    } else if (next.cue == Cue::kPress) {
      clock.AdvanceTo(next.at);
      script.Pressed();
      clock.Press();
    } else {
      break;
    }
  }
  if (clock.Idle()) clock.SkipIdleTicksThrough(ms);  // the show has ended: nothing changes
  clock.AdvanceTo(ms);
  ShowSnapshot snap;
  snap.atMs = ms;
  snap.state = clock.show();
  snap.labels = clock.labels();
  snap.nextTickInMs = static_cast<std::uint32_t>(clock.NextTickAt().value_or(ms) - ms);
  return snap;
}

ShowSnapshot SnapshotOfEffect(int effect, const ShowPhrases* phrases) {
  return SnapshotAt(SpanOfEffect(effect, phrases).startMs, phrases);
}

EffectRun RunOfEffect(int effect, const ShowPhrases* phrases) {
  const EffectSpan span = SpanOfEffect(effect, phrases);
  const ShowMap& map = TheShow(phrases);
  const auto k = static_cast<std::size_t>(effect);
  EffectRun run;
  run.start = SnapshotAt(span.startMs, phrases);
  run.startStep = map.momentStep[k];
  const std::uint32_t ends = effect < kLabelCount ? map.momentTick[k + 1] : map.lastTick;
  run.ticks = ends - map.momentTick[k] - 1;
  run.lengthMs = span.LengthMs();
  return run;
}

void TakeOver(Show& show, const ShowSnapshot& snapshot) {
  const std::uint64_t drawCount = show.DrawCount;
  static_cast<ShowState&>(show) = snapshot.state;
  show.DrawCount = drawCount + 1;
  for (int k = 1; k <= kLabelCount; ++k) {
    const LabelLook look = snapshot.labels[static_cast<std::size_t>(k)];
    show.host.SetLabelBackground(k, look.background);
    show.host.SetLabelTextColor(k, look.text);
  }
  if (show.TimerEnabled) show.host.ContinueTimer(show.Interval, snapshot.nextTickInMs);
}

}  // namespace runline
