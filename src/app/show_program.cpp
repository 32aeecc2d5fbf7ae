#include "app/show_program.h"

#include "app/captions.h"

namespace runline {

ShowProgram::ShowProgram(ShowTimer& timer) : timer_(timer) {}

void ShowProgram::UsePhrases(const ShowPhrases& phrases) {
  phrases_ = phrases;
  UseShowFile(nullptr);
}

void ShowProgram::UseShowFile(std::shared_ptr<const ShowFile> file) {
  file_ = std::move(file);
  played_.reset();
  cursor_.reset();
}

const ShowFile& ShowProgram::Played() const {
  if (!played_) played_ = file_ ? file_ : BuiltInShow(&phrases_);
  return *played_;
}

ShowCursor& ShowProgram::Cursor() {
  if (!cursor_) {
    Played();
    cursor_.emplace(played_);
  }
  return *cursor_;
}

void ShowProgram::Press() { Cursor().Press(show_); }

ShowCursor::Tick ShowProgram::Tick() { return Cursor().RunTick(show_); }

bool ShowProgram::PlayEffect(int effect) {
  if (effect < 1 || effect > kLabelCount) return false;
  return PlayItem(Played().FirstItemOf(effect));
}

bool ShowProgram::PlayItem(int item) {
  if (item < 0 || static_cast<std::size_t>(item) >= Played().items.size()) return false;
  Cursor().Jump(show_, static_cast<std::size_t>(item));
  ++labelVersion_;
  return true;
}

bool ShowProgram::NextItem() { return PlayItem(CurrentItem() + 1); }

bool ShowProgram::PreviousItem() { return CurrentItem() >= 1 && PlayItem(CurrentItem() - 1); }

void ShowProgram::PlayFrom(const ShowSnapshot& snapshot) {
  UseShowFile(nullptr);
  Cursor().Place(show_, snapshot);
  ++labelVersion_;
}

int ShowProgram::CurrentItem() const {
  return cursor_ && cursor_->Started() ? static_cast<int>(cursor_->Item()) : -1;
}

int ShowProgram::CurrentEffect() const {
  return cursor_ && cursor_->Started() ? cursor_->Current().effect : 0;
}

bool ShowProgram::Over() const { return cursor_ && cursor_->Over(); }

bool ShowProgram::Idle() const { return show_.Running != 1 || show_.Step == 0 || show_.Step > kLastState; }

std::string ShowProgram::Tip(int effect) const {
  const ShowFile& played = Played();
  const int item = played.FirstItemOf(effect);
  if (item < 0) return std::string(kTipEffect) + std::to_string(effect) + std::string(kTipNotInShow);
  return EffectTip(effect, played.items[static_cast<std::size_t>(item)].phrases.get());
}

void ShowProgram::RestartTimer(std::uint32_t intervalMs) { timer_.RestartTimer(intervalMs); }

void ShowProgram::ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) {
  timer_.ContinueTimer(intervalMs, nextTickInMs);
}

void ShowProgram::SetLabelBackground(int label, SysColor color) {
  looks_.at(static_cast<std::size_t>(label)).background = color;
  const std::uint32_t bit = 1u << label;
  highlighted_ = color == SysColor::clHighlight ? (highlighted_ | bit) : (highlighted_ & ~bit);
  if (color == SysColor::clHighlight) current_ = label;
  ++labelVersion_;
}

void ShowProgram::SetLabelTextColor(int label, SysColor color) {
  looks_.at(static_cast<std::size_t>(label)).text = color;
  ++labelVersion_;
}

void ShowProgram::ShowException(std::string_view message) {
  lastError_.assign(message);
  ++errorCount_;
  if (raised) raised(message);
}

}  // namespace runline
