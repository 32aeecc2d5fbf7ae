#include "app/player.h"

#include "app/captions.h"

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
  // The sign opens dark: margin cleared, nothing drawn.
  for (std::size_t i = 0; i < kMarginEnd; ++i) show().Columns[i] = 0;
}

template <typename Change>
void Player::Act(Clock::time_point now, Change change) {
  bool happened = false;
  {
    InHandler handler(handlerAt_, now);
    happened = change();
  }
  if (happened) schedule_.Resume(now);
}

void Player::Press(Clock::time_point now) {
  schedule_.Resume(now);
  InHandler handler(handlerAt_, now);
  program_.Press();
}

void Player::PlayEffect(int effect, Clock::time_point now) {
  Act(now, [&] { return program_.PlayEffect(effect); });
}

void Player::PlayItem(int item, Clock::time_point now) {
  Act(now, [&] { return program_.PlayItem(item); });
}

void Player::PlayFrom(const ShowSnapshot& snapshot, Clock::time_point now) {
  schedule_.Resume(now);
  InHandler handler(handlerAt_, now);
  program_.PlayFrom(snapshot);
}

void Player::UsePhrases(const ShowPhrases& phrases, Clock::time_point now) {
  program_.UsePhrases(phrases);
  // A show under way points into the words it started with: it starts anew.
  if (schedule_.Enabled()) Press(now);
}

void Player::UseShowFile(std::shared_ptr<const ShowFile> file, Clock::time_point now) {
  program_.UseShowFile(std::move(file));
  // A show under way points into the words it started with: it starts anew.
  if (schedule_.Enabled()) Press(now);
}

void Player::NextEffect(Clock::time_point now) {
  Act(now, [&] { return program_.NextItem(); });
}

void Player::PreviousEffect(Clock::time_point now) {
  Act(now, [&] { return program_.PreviousItem(); });
}

void Player::TogglePause(Clock::time_point now) {
  if (!schedule_.Resume(now)) schedule_.Pause(now);
}

std::optional<Player::Clock::time_point> Player::NextWake() const {
  if (!schedule_.Ticking()) return std::nullopt;
  return schedule_.grid().NextWake();
}

bool Player::Fire(Clock::time_point now) {
  if (!schedule_.Ticking() || now < schedule_.grid().NextWake()) return false;
  const Clock::time_point due = schedule_.Take(now);
  if (observer) observer(due, now);
  InHandler handler(handlerAt_, due);
  program_.Tick();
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

}  // namespace runline
