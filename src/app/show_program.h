// The show's program: what plays (a person's show file, or the built-in
// show, which is the show file of the 19 effects in order with the show's
// words), where it stands, the labels' looks, the jumps a person makes, the
// end and the errors the effects raise. It keeps no time: a clock around it
// (the real one, app/player.h, or the virtual one, app/virtual_clock.h) runs
// its timer and calls Press and Tick when they are due.
//
//   ShowProgram program(timer);
//   program.Press();          // the timer asks for a tick in 20 ms
//   program.Tick();           // ... when it is due
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/moments.h"
#include "app/show_file.h"
#include "show/host.h"
#include "show/show.h"

namespace runline {

// The timer of the clock that runs a program (see Host for the rule).
class ShowTimer {
 public:
  virtual ~ShowTimer() = default;
  virtual void RestartTimer(std::uint32_t intervalMs) = 0;
  virtual void ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) = 0;
};

class ShowProgram final : private Host {
 public:
  explicit ShowProgram(ShowTimer& timer);
  ShowProgram(const ShowProgram&) = delete;
  ShowProgram& operator=(const ShowProgram&) = delete;

  // --- What plays. Each choice takes effect at the next press or jump.

  // The built-in show with these words (a show file in use is left).
  void UsePhrases(const ShowPhrases& phrases);
  const ShowPhrases& Phrases() const { return phrases_; }
  // A person's show file (null: the built-in show again).
  void UseShowFile(std::shared_ptr<const ShowFile> file);
  // The person's show file; null while the built-in show plays.
  const std::shared_ptr<const ShowFile>& SharedShowFile() const { return file_; }
  const ShowFile* UsedShowFile() const { return file_.get(); }
  // What plays: the person's show file or the built-in show as one.
  const ShowFile& Played() const;

  // --- The show's own events, when the clock says they are due.

  // "Пуск": the first item.
  void Press();
  // A tick of the timer.
  ShowCursor::Tick Tick();

  // --- Jumps; false when there was nothing to jump to.

  // The first item of effect N (1 to kLabelCount); of the built-in show, the
  // show from effect N's moment.
  bool PlayEffect(int effect);
  // Item `item` (from 0) from its start.
  bool PlayItem(int item);
  // The item after and before the one under way; before any press the next
  // is the first.
  bool NextItem();
  bool PreviousItem();
  // The built-in show with these words carried on from a snapshot of it (a
  // show file in use is left): the item and the end follow the moment.
  void PlayFrom(const ShowSnapshot& snapshot);

  // --- Where it stands.

  // The item under way: -1 before the first press.
  int CurrentItem() const;
  // The item under way: null before the first press.
  const ShowItem* Current() const { return cursor_ && cursor_->Started() ? &cursor_->Current() : nullptr; }
  // Its effect: 0 before the first press.
  int CurrentEffect() const;
  // True once the show has played to its end.
  bool Over() const;
  // True when a tick would do nothing (before the first press, after the end).
  bool Idle() const;
  // Label N's tooltip: "Эффект 1 · 3,5 с", the length of the first item of
  // effect N, or that the show has none.
  std::string Tip(int effect) const;

  Show& show() { return show_; }
  const Show& show() const { return show_; }

  // Labels 1..19 ([0] unused), and a count that moves on when one changes.
  const std::array<LabelLook, kLabelCount + 1>& Labels() const { return looks_; }
  std::uint32_t LabelVersion() const { return labelVersion_; }
  // Bit k set: label k is highlighted.
  std::uint32_t HighlightedLabels() const { return highlighted_; }
  // The label highlighted last (0: none yet).
  int CurrentLabel() const { return current_; }

  // The last error a handler raised (the show goes on), and how many there were.
  const std::string& LastError() const { return lastError_; }
  std::uint32_t ErrorCount() const { return errorCount_; }
  // Hears every error as it is raised.
  std::function<void(std::string_view message)> raised;

 private:
  ShowCursor& Cursor();

  void RestartTimer(std::uint32_t intervalMs) override;
  void ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) override;
  void SetLabelBackground(int label, SysColor color) override;
  void SetLabelTextColor(int label, SysColor color) override;
  void ShowException(std::string_view message) override;

  ShowTimer& timer_;
  Show show_{*this};
  ShowPhrases phrases_ = BuiltInPhrases();
  std::shared_ptr<const ShowFile> file_;
  // What plays, made when first needed: the built-in show is measured by
  // playing it, which a window opening need not wait for.
  mutable std::shared_ptr<const ShowFile> played_;
  std::optional<ShowCursor> cursor_;

  std::array<LabelLook, kLabelCount + 1> looks_ = InitialLabelLooks();
  std::uint32_t highlighted_ = 0;
  int current_ = 0;
  std::uint32_t labelVersion_ = 0;
  std::string lastError_;
  std::uint32_t errorCount_ = 0;
};

}  // namespace runline
