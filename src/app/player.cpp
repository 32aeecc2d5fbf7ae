#include "app/player.h"

#include "app/captions.h"
#include "app/moments.h"
#include "app/sequencer.h"

namespace runline {

namespace {
// Marks the time a handler stands for while it runs.
class InHandler {
 public:
  InHandler(std::optional<TickGrid::Clock::time_point>& at, TickGrid::Clock::time_point t) : at_(at) {
    at_ = t;
  }
  ~InHandler() { at_.reset(); }
  InHandler(const InHandler&) = delete;
  InHandler& operator=(const InHandler&) = delete;

 private:
  std::optional<TickGrid::Clock::time_point>& at_;
};
}  // namespace

Player::Player(ClockSource clock) : clock_(std::move(clock)) {
  show_.phrases = &phrases_;
  // The sign opens dark: margin cleared, nothing drawn.
  for (std::size_t i = 0; i < kMarginEnd; ++i) show_.Columns[i] = 0;
}

void Player::Press(Clock::time_point now) {
  EndPause(now);
  InHandler handler(handlerAt_, now);
  if (cursor_) {
    cursor_->Press(show_);
  } else {
    show_.phrases = &phrases_;
    HandleClick(show_);
  }
}

void Player::PlayEffect(int effect, Clock::time_point now) {
  if (effect < 1 || effect > kLabelCount) return;
  if (file_) {
    PlayItem(file_->FirstItemOf(effect), now);
    return;
  }
  PlayFrom(SnapshotOfEffect(effect, &phrases_), now);
  current_ = effect;
}

void Player::PlayItem(int item, Clock::time_point now) {
  if (!cursor_ || item < 0 || static_cast<std::size_t>(item) >= file_->items.size()) return;
  EndPause(now);
  InHandler handler(handlerAt_, now);
  cursor_->Jump(show_, static_cast<std::size_t>(item));
  ++labelVersion_;
}

void Player::PlayFrom(const ShowSnapshot& snapshot, Clock::time_point now) {
  EndPause(now);
  InHandler handler(handlerAt_, now);
  TakeOver(show_, snapshot);
  ++labelVersion_;
}

void Player::UsePhrases(const ShowPhrases& phrases, Clock::time_point now) {
  phrases_ = phrases;
  cursor_.reset();
  file_.reset();
  show_.phrases = &phrases_;
  // A show under way points into the words it started with.
  if (schedule_.Enabled()) Press(now);
}

void Player::UseShowFile(std::shared_ptr<const ShowFile> file, Clock::time_point now) {
  file_ = std::move(file);
  if (file_) {
    cursor_.emplace(file_);
  } else {
    cursor_.reset();
  }
  // A show under way points into the words it started with: it starts anew.
  show_.phrases = &phrases_;
  if (schedule_.Enabled()) Press(now);
}

int Player::CurrentItem() const {
  return cursor_ && cursor_->Started() ? static_cast<int>(cursor_->Item()) : -1;
}

std::string Player::Tip(int effect) const {
  if (!file_) return EffectTip(effect, &phrases_);
  const int item = file_->FirstItemOf(effect);
  if (item < 0) return std::string(kTipEffect) + std::to_string(effect) + std::string(kTipNotInShow);
  return EffectTip(effect, file_->items[static_cast<std::size_t>(item)].phrases.get());
}

int Player::CurrentEffect() const {
  if (cursor_) return cursor_->Started() ? cursor_->Current().effect : 0;
  return EffectOfStep(show_.Step);
}

bool Player::Over() const { return cursor_ ? cursor_->Over() : show_.Step > kLastState; }

void Player::NextEffect(Clock::time_point now) {
  if (cursor_) {
    PlayItem(CurrentItem() + 1, now);
    return;
  }
  const int next = CurrentEffect() + 1;
  if (next <= kLabelCount) PlayEffect(next, now);
}

void Player::PreviousEffect(Clock::time_point now) {
  if (cursor_) {
    if (CurrentItem() >= 1) PlayItem(CurrentItem() - 1, now);
    return;
  }
  const int previous = CurrentEffect() - 1;
  if (previous >= 1) PlayEffect(previous, now);
}

void Player::TogglePause(Clock::time_point now) {
  if (!schedule_.Resume(now)) schedule_.Pause(now);
}

void Player::EndPause(Clock::time_point now) { schedule_.Resume(now); }

std::optional<Player::Clock::time_point> Player::NextWake() const {
  if (!schedule_.Ticking()) return std::nullopt;
  return schedule_.grid().NextWake();
}

bool Player::Fire(Clock::time_point now) {
  if (!schedule_.Ticking() || now < schedule_.grid().NextWake()) return false;
  const Clock::time_point due = schedule_.Take(now);
  if (observer) observer(due, now);
  InHandler handler(handlerAt_, due);
  if (cursor_) {
    cursor_->RunTick(show_);
  } else {
    HandleTimer(show_);
  }
  return true;
}

std::string Player::Caption() const {
  std::string caption(kCaption);
  if (Paused()) caption += kPausedSuffix;
  return caption;
}

Player::Clock::time_point Player::HandlerTime() const { return handlerAt_ ? *handlerAt_ : clock_(); }

void Player::RestartTimer(std::uint32_t intervalMs) { schedule_.Restart(HandlerTime(), intervalMs); }

void Player::ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) {
  schedule_.Continue(HandlerTime(), intervalMs, std::chrono::milliseconds(nextTickInMs));
}

void Player::SetLabelBackground(int label, SysColor color) {
  looks_.at(static_cast<std::size_t>(label)).background = color;
  if (color == SysColor::clHighlight) current_ = label;
  ++labelVersion_;
}

void Player::SetLabelTextColor(int label, SysColor color) {
  looks_.at(static_cast<std::size_t>(label)).text = color;
  ++labelVersion_;
}

void Player::ShowException(std::string_view message) {
  lastError_.assign(message);
  ++errorCount_;
}

}  // namespace runline
