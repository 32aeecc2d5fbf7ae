#include "app/moments.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/captions.h"
#include "app/show_file.h"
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
  // The show at each effect's moment, pointing into the file's words.
  std::array<ShowSnapshot, kLabelCount + 1> moments{};
  // The built-in show with these words as a show file.
  std::shared_ptr<const ShowFile> file;
};

// The show started at 0 as it plays, seen tick by tick: when each label
// lights up, and which effect each value of Step belongs to. It plays as a
// show file of the 19 effects whose lengths are not known yet: each ends on
// the tick that ends it anyway, so the show plays exactly as it will.
class Measurer {
 public:
  explicit Measurer(ShowMap& map) : map_(map) { stepSeen_[1] = true; }

  VirtualClock& clock() { return clock_; }

  bool Done(const ShowScript<std::int64_t>& script) {
    if (script.PressesLeft() || clock_.show().Step <= kLastState) return false;
    Capture();
    return true;
  }
  std::optional<std::int64_t> NextTick(const ShowScript<std::int64_t>&) {
    const auto due = clock_.NextTickAt();
    if (!due || *due > momentMs_) Capture();
    return due;
  }
  bool Reach(const ShowScript<std::int64_t>::Next&) const { return true; }

  void Press(std::int64_t at) {
    clock_.AdvanceTo(at);
    clock_.Press();
    Lit(1, 0);
    map_.effectOfStep[1] = 1;
  }

  void Tick(std::int64_t) {
    const bool playing = !clock_.Idle();
    const std::uint16_t before = clock_.show().Step;
    clock_.RunTick();
    if (!playing) return;
    ++ticks_;
    const std::uint32_t labels = clock_.HighlightedLabels();
    for (int k = 2; k <= kLabelCount; ++k) {
      if ((labels >> k & 1u) && !lit_[static_cast<std::size_t>(k)]) {
        map_.momentStep[static_cast<std::size_t>(k)] = before;
        Lit(k, clock_.Now());
      }
    }
    const std::uint16_t step = clock_.show().Step;
    if (stepSeen_.at(step) && map_.effectOfStep[step] != current_)
      throw std::logic_error("state " + std::to_string(step) + " belongs to two effects");
    stepSeen_[step] = true;
    map_.effectOfStep[step] = static_cast<std::uint8_t>(current_);
    map_.spans[kLabelCount].endMs = clock_.Now();
    map_.lastTick = ticks_;
  }

  int Reached() const { return current_; }

 private:
  void Lit(int k, std::int64_t at) {
    const auto i = static_cast<std::size_t>(k);
    lit_[i] = true;
    map_.spans[i].startMs = at;
    if (k > 1) map_.spans[i - 1].endMs = at;
    map_.momentTick[i] = ticks_;
    current_ = k;
    momentMs_ = at;  // the snapshot waits for the ticks due at the moment
  }
  // The show at the moment just passed, once the ticks due then have run.
  void Capture() {
    if (momentMs_ == kNone) return;
    ShowSnapshot& snap = map_.moments[static_cast<std::size_t>(current_)];
    snap.atMs = momentMs_;
    snap.state = clock_.show();
    snap.labels = clock_.labels();
    snap.nextTickInMs = static_cast<std::uint32_t>(clock_.NextTickAt().value_or(momentMs_) - momentMs_);
    snap.ticks = ticks_;
    momentMs_ = kNone;
  }

  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  ShowMap& map_;
  VirtualClock clock_;
  std::array<bool, kLabelCount + 1> lit_{};
  std::array<bool, kLastState + 2> stepSeen_{};
  int current_ = 0;
  std::uint32_t ticks_ = 0;
  std::int64_t momentMs_ = kNone;
};

// The 19 effects in order, each with these words; with `map`, their runs.
std::shared_ptr<ShowFile> EffectsInOrder(const std::shared_ptr<const ShowPhrases>& words,
                                         const ShowMap* map) {
  auto file = std::make_shared<ShowFile>();
  for (int k = 1; k <= kLabelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ShowItem item;
    item.effect = k;
    item.line = k;
    item.phrases = words;
    if (map) {
      item.run.start = map->moments[i];
      item.run.startStep = map->momentStep[i];
      const std::uint32_t ends = k < kLabelCount ? map->momentTick[i + 1] : map->lastTick;
      item.run.ticks = ends - map->momentTick[i] - 1;
      item.run.lengthMs = map->spans[i].LengthMs();
    }
    file->items.push_back(std::move(item));
  }
  return file;
}

// Plays the show started at 0 once and makes the built-in show's file of it.
ShowMap MapTheShow(const ShowPhrases* phrases) {
  const auto words = std::make_shared<const ShowPhrases>(phrases ? *phrases : BuiltInPhrases());
  ShowMap map;
  Measurer measurer(map);
  measurer.clock().UseShowFile(EffectsInOrder(words, nullptr));
  ShowScript<std::int64_t> script({0});
  script.EndAt(10 * 60 * 1000, true);
  const bool ended = WalkShow(script, measurer);
  if (!ended || measurer.Reached() != kLabelCount)
    throw std::logic_error("the show did not reach its last effect");
  map.file = EffectsInOrder(words, &map);
  return map;
}

// The map of each set of phrases played so far: only effect 1's length
// follows the words, but nothing here is assumed, it is seen.
const ShowMap& TheShow(const ShowPhrases* phrases) {
  static const ShowMap builtIn = MapTheShow(nullptr);
  if (!phrases || *phrases == BuiltInPhrases()) return builtIn;
  static std::vector<std::unique_ptr<const ShowMap>> seen;
  for (const auto& map : seen) {
    if (*map->file->items.front().phrases == *phrases) return *map;
  }
  if (seen.size() == 16) seen.erase(seen.begin());  // a person trying many messages
  seen.push_back(std::make_unique<const ShowMap>(MapTheShow(phrases)));
  return *seen.back();
}

// A state taken with one copy of the words, pointing into another, equal copy.
void PointInto(ShowState& state, const ShowPhrases& from, const ShowPhrases& to) {
  const auto at = reinterpret_cast<std::uintptr_t>(state.CurrentText.data());
  for (std::size_t i = 0; i < kPhraseSlots; ++i) {
    const std::string_view slot = from.texts[i].view();
    const auto first = reinterpret_cast<std::uintptr_t>(slot.data());
    if (at < first || at + state.CurrentText.size() > first + slot.size()) continue;
    state.CurrentText = to.texts[i].view().substr(at - first, state.CurrentText.size());
    return;
  }
}

// The words the built-in show's file plays.
const ShowPhrases& WordsOf(const ShowFile& file) { return *file.items.front().phrases; }

// SnapshotAt's walker: the show up to its moment, ticks counted.
class Snapper {
 public:
  VirtualClock& clock() { return clock_; }
  std::uint32_t Ticks() const { return ticks_; }

  bool Done(const ShowScript<std::int64_t>&) const { return false; }
  std::optional<std::int64_t> NextTick(const ShowScript<std::int64_t>&) const {
    return clock_.Idle() ? std::nullopt : clock_.NextTickAt();
  }
  bool Reach(const ShowScript<std::int64_t>::Next&) const { return true; }
  void Tick(std::int64_t) {
    clock_.RunTick();
    ++ticks_;
  }
  void Press(std::int64_t at) {
    clock_.AdvanceTo(at);
    clock_.Press();
  }

 private:
  VirtualClock clock_;
  std::uint32_t ticks_ = 0;
};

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
  Snapper snapper;
  VirtualClock& clock = snapper.clock();
  const std::shared_ptr<const ShowFile> file = BuiltInShow(phrases);
  clock.UseShowFile(file);
  ShowScript<std::int64_t> script({0});
  script.EndAt(ms, true);  // what is due at the moment itself has happened
  WalkShow(script, snapper);
  if (clock.Idle()) clock.SkipIdleTicksThrough(ms);  // the show has ended: nothing changes
  clock.AdvanceTo(ms);
  ShowSnapshot snap;
  snap.atMs = ms;
  snap.state = clock.show();
  snap.labels = clock.labels();
  snap.nextTickInMs = static_cast<std::uint32_t>(clock.NextTickAt().value_or(ms) - ms);
  snap.ticks = snapper.Ticks();
  PointInto(snap.state, WordsOf(*file), phrases ? *phrases : BuiltInPhrases());
  return snap;
}

ShowSnapshot SnapshotOfEffect(int effect, const ShowPhrases* phrases) {
  return SnapshotAt(SpanOfEffect(effect, phrases).startMs, phrases);
}

EffectRun RunOfEffect(int effect, const ShowPhrases* phrases) {
  if (effect < 1 || effect > kLabelCount) throw std::out_of_range("no effect " + std::to_string(effect));
  const std::shared_ptr<const ShowFile> file = BuiltInShow(phrases);
  EffectRun run = file->items[static_cast<std::size_t>(effect - 1)].run;
  PointInto(run.start.state, WordsOf(*file), phrases ? *phrases : BuiltInPhrases());
  return run;
}

std::shared_ptr<const ShowFile> BuiltInShow(const ShowPhrases* phrases) { return TheShow(phrases).file; }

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
