// The page's host: the show in a browser tab. The page's script brings the
// clock (performance.now(), in milliseconds), the reader's input and the
// screen; the player (app/player.h) decides everything else, so the page
// runs the same show as the window and the exporter. This only turns the
// page's milliseconds into the player's time and paints at the screen's size.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/player.h"
#include "matrix/columns.h"
#include "web/device_canvas.h"

namespace runline {

// An item of the page's show editor as its fields hold it: the effect, how
// many times (the count field's text, which the core reads as a show file's
// count), and the words (none, one, or two for effect 16), UTF-8.
struct EditedItem {
  int effect = 1;
  std::string count = "1";
  std::vector<std::string> messages;
  // The comment and empty lines that stand above the item in its file, as
  // written, each ending in "\n": the show is written back with them.
  std::string notes;
  friend bool operator==(const EditedItem&, const EditedItem&) = default;
};

// Why the editor's show was not taken: the item at fault (from 0; -1 for
// the show as a whole) and the show file's reason, without its "NAME:LINE: "
// (ShowFileError's fields).
struct EditRefusal {
  int item = -1;
  std::string why;
};

// A show file's text as the editor lists it: its items, the lines after the
// last one, and why the core refused the file, if it did. A refused file's
// items are read line by line as far as each line goes, so that the editor
// lists them all with the refused one ready to mend.
struct EditedShow {
  std::vector<EditedItem> items;
  std::string tail;
  std::optional<EditRefusal> refusal;
  std::string refusalLine;  // "NAME:LINE: why", as the core says it
};

// The editor's items (and the lines after them) as the text of a show file,
// each item's line written by the core (ShowFileText): what the page saves
// and puts in its address.
std::string ShowTextOf(const std::vector<EditedItem>& items, std::string_view tail = {});
// A show file's text as the editor's items.
EditedShow EditedShowOf(std::string_view utf8, std::string_view fileName);

class WebHost {
 public:
  WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void Press(double nowMs) { player_.Press(At(nowMs)); }
  void PlayEffect(int effect, double nowMs) { player_.PlayEffect(effect, At(nowMs)); }
  void NextEffect(double nowMs) { player_.NextEffect(At(nowMs)); }
  void PreviousEffect(double nowMs) { player_.PreviousEffect(At(nowMs)); }
  void TogglePause(double nowMs) { player_.TogglePause(At(nowMs)); }
  // A person's words (UTF-8): "" when the sign takes them (with `start`, the
  // show starts anew with them), else the reason it cannot, in one line.
  std::string UseText(std::string_view utf8, double nowMs, bool start);
  // A show file's text (UTF-8) in place of the built-in show: "" when taken
  // (with `start`, it plays from its first item), else the one-line reason,
  // "show:LINE: what is wrong", and the sign keeps the show it had.
  std::string UseShow(std::string_view utf8, double nowMs, bool start);
  // The editor's show in place of the one that plays, played from item
  // `from` at once: nothing when taken; else why not, and the sign plays on
  // as it was.
  std::optional<EditRefusal> UseEdited(const std::vector<EditedItem>& items, int from, double nowMs);
  // The page's timer went off at `nowMs`: runs the tick that is due, if any.
  // False when it woke too early (it then waits for NextWakeMs()).
  bool Fire(double nowMs) { return player_.Fire(At(nowMs)); }
  // When the next tick may run, or nothing while the timer is off.
  std::optional<double> NextWakeMs() const;

  // The picture for a screen of deviceWidth x deviceHeight pixels: only the
  // LEDs that changed since the last call are painted, all of them when the
  // size changed or the screen was cleared (`full`). Null when the screen
  // already shows the last picture.
  const DeviceCanvas* Paint(int deviceWidth, int deviceHeight, bool full = false);

  Player& player() { return player_; }
  const Player& player() const { return player_; }
  Show& show() { return player_.show(); }
  const Show& show() const { return player_.show(); }

 private:
  using Clock = Player::Clock;
  Clock::time_point At(double ms);

  // The last time the page gave: a timer set outside any handler starts there.
  Clock::time_point lastNow_{};
  Player player_{[this] { return lastNow_; }};
  std::unique_ptr<DeviceCanvas> canvas_;
  Frame painted_{};
};

}  // namespace runline
