// The show as a person plays it in real time, whatever runs it: the window,
// the web page or a live output to an LED controller. The player is the real
// clock around the show's program (app/show_program.h): its tick schedule
// (deadlines, catch-up, stalls, the pause) and the moment the running
// handler stands for; a host only arms a wake-up at NextWake(), forwards the
// person's input with the time it came, and paints Picture() when it changed.
//
//   player.Press(now);                      // "Пуск"
//   while (auto wake = player.NextWake()) { sleep_until(*wake); player.Fire(now()); paint(); }
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/moments.h"
#include "app/show_file.h"
#include "app/show_program.h"
#include "app/tick_grid.h"
#include "show/host.h"
#include "show/show.h"

namespace runline {

class Player final : private ShowTimer {
 public:
  using Clock = TickGrid::Clock;
  // The host's clock, asked only when the show's timer is restarted outside
  // any handler (a test or a tool that sets an interval by hand).
  using ClockSource = std::function<Clock::time_point()>;

  explicit Player(ClockSource clock = [] { return Clock::now(); });
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // --- What a person can do; each ends a pause and plays, except the pause.

  // "Пуск": the show from the start.
  void Press(Clock::time_point now);
  // The show from effect N's moment (1 to kLabelCount, else nothing), as it
  // runs at that point of the whole show (app/moments.h). With a show file:
  // its first item of effect N (none: nothing).
  void PlayEffect(int effect, Clock::time_point now);
  // The built-in show with these words carried on from a snapshot of it
  // (app/moments.h); a show file in use is left.
  void PlayFrom(const ShowSnapshot& snapshot, Clock::time_point now);
  // The next and the previous effect of the one under way (with a show file:
  // item); nothing past either end. Before any press, the next is the first.
  void NextEffect(Clock::time_point now);
  void PreviousEffect(Clock::time_point now);
  // The show file's item `item` (from 0) from its start; nothing without a
  // show file or past its end.
  void PlayItem(int item, Clock::time_point now);
  // P or Pause: nothing ticks until the next toggle, then the tick that was
  // due comes after what was left of its interval. Nothing to pause before
  // the first press.
  void TogglePause(Clock::time_point now);
  // The words the show puts on the sign (app/phrases.h), in the built-in
  // show (a show file in use is left). The next press plays them; a show
  // under way starts anew with them at `now`.
  void UsePhrases(const ShowPhrases& phrases, Clock::time_point now);
  const ShowPhrases& Phrases() const { return program_.Phrases(); }
  // A show file in place of the built-in show (null: the built-in show
  // again). The next press plays it; a show under way starts anew at `now`.
  void UseShowFile(std::shared_ptr<const ShowFile> file, Clock::time_point now);
  const ShowFile* UsedShowFile() const { return program_.UsedShowFile(); }
  const std::shared_ptr<const ShowFile>& SharedShowFile() const { return program_.SharedShowFile(); }
  // The item under way (of the built-in show: its effect - 1): -1 before
  // the first press.
  int CurrentItem() const { return program_.CurrentItem(); }
  // Label N's tooltip for these words: "Эффект 1 · 3,5 с"; with a show file,
  // the length of its first item of effect N, or that the show has none.
  std::string Tip(int effect) const { return program_.Tip(effect); }

  // --- What a host does.

  // When the next tick may run; nothing while the timer is off or paused.
  std::optional<Clock::time_point> NextWake() const;
  // The host's wake-up went off at `now`: runs the tick that is due. False
  // when nothing ran (woken early, or paused meanwhile): wait for NextWake().
  bool Fire(Clock::time_point now);

  // The picture the sign shows, and a count that moves on whenever it is drawn.
  const Frame& Picture() const { return show().Drawn; }
  std::uint64_t PictureCount() const { return show().DrawCount; }
  // Labels 1..19 ([0] unused), and a count that moves on when one changes.
  const std::array<LabelLook, kLabelCount + 1>& Labels() const { return program_.Labels(); }
  std::uint32_t LabelVersion() const { return program_.LabelVersion(); }
  // The label highlighted last (0: none yet).
  int CurrentLabel() const { return program_.CurrentLabel(); }
  // The effect under way: 0 before the first press.
  int CurrentEffect() const { return program_.CurrentEffect(); }
  // True once the show has played to its end.
  bool Over() const { return program_.Over(); }
  // The window's caption, ending in the pause suffix while paused.
  std::string Caption() const;
  // The last error a handler raised (the show goes on), and how many there were.
  const std::string& LastError() const { return program_.LastError(); }
  std::uint32_t ErrorCount() const { return program_.ErrorCount(); }

  bool Paused() const { return schedule_.Paused(); }
  bool TimerEnabled() const { return schedule_.Enabled(); }
  std::uint32_t Interval() const { return schedule_.Interval(); }
  // The deadline of the next tick (a late show may wake later, see NextWake).
  Clock::time_point NextDeadline() const { return schedule_.grid().Due(); }

  // Sees every tick that runs: when it was due and when it ran.
  std::function<void(Clock::time_point due, Clock::time_point ran)> observer;

  Show& show() { return program_.show(); }
  const Show& show() const { return program_.show(); }
  const ShowProgram& program() const { return program_; }

 private:
  // Runs a change of the program at `now`; one that happened ends a pause.
  template <typename Change>
  void Act(Clock::time_point now, Change change);
  Clock::time_point HandlerTime() const;

  void RestartTimer(std::uint32_t intervalMs) override;
  void ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) override;

  ClockSource clock_;
  ShowProgram program_{*this};
  TickSchedule schedule_;
  // While a handler runs: the moment it stands for. A restart inside a tick
  // starts its period at that tick's deadline, so the lateness of the tick
  // is not added to the show at every change of pace.
  std::optional<Clock::time_point> handlerAt_;
};

}  // namespace runline
