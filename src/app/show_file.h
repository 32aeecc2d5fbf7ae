// A person's own show: a list of items, each one of the 19 effects with its
// own words, played one after the other (docs/show-file.md). The text is
// read whole and checked before anything plays; each item then knows the
// moment of the show it starts from, so that it plays exactly what
// `runline-export --effect N --text M` plays, shifted in time.
//
//   # comment
//   9 ОТКРЫТО
//   16 "С НОВЫМ" "ГОДОМ!"
//   3*2 Добро пожаловать
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/moments.h"
#include "app/phrases.h"
#include "show/show.h"

namespace runline {

// A show file that cannot be played: one line, "FILE:LINE: what is wrong",
// or "FILE: what is wrong" for the file as a whole. Its parts are kept too,
// so that an editor marks the item at fault without reading the text back.
class ShowFileError : public std::invalid_argument {
 public:
  ShowFileError(std::string_view fileName, int line, int item, const std::string& reason);

  // The line at fault, from 1; 0 for the file as a whole.
  int line() const { return line_; }
  // The item that line holds or would hold, from 0; -1 for the file as a whole.
  int item() const { return item_; }
  // What is wrong, without the file and the line.
  const std::string& reason() const { return reason_; }

 private:
  int line_;
  int item_;
  std::string reason_;
};

inline constexpr std::size_t kShowFileMaxItems = 256;
inline constexpr int kShowFileMaxCount = 99;
inline constexpr std::size_t kShowFileMaxBytes = 64 * 1024;
inline constexpr std::int64_t kShowFileMaxMs = 24 * 60 * 60 * 1000;  // a day

// The blanks that part a line's fields (space and tab) and the digits of its
// numbers, and a line's text without blanks at either end: the one grammar
// of the reader and of the page's editor, which lists a refused show's lines.
inline constexpr std::string_view kShowFileSpaces = " \t";
inline constexpr std::string_view kShowFileDigits = "0123456789";
std::string_view TrimmedOfSpaces(std::string_view s);

struct ShowItem {
  int effect = 1;
  int count = 1;  // played this many times in a row
  // The words as written (UTF-8, escapes undone): none, one, or two for effect 16.
  std::vector<std::string> messages;
  int line = 0;  // where it stands in its file
  // The words on the sign. Shared, so that copies of the item (and the
  // snapshot in `run`, which points into them) stay valid together.
  std::shared_ptr<const ShowPhrases> phrases;
  EffectRun run;  // where it starts and how long it lasts
};

struct ShowFile {
  std::vector<ShowItem> items;

  std::int64_t LengthMs() const;
  // The first item of this effect; -1 when the show has none.
  int FirstItemOf(int effect) const;
};

// Reads a show file's text; `fileName` names it in the errors.
ShowFile ParseShowFile(std::string_view text, std::string_view fileName);

// A show file as its text: one item per line, words quoted where needed.
std::string ShowFileText(const ShowFile& file);

// The built-in show as a show file: the 19 effects in order, each with these
// words (null: the built-in ones), so that it plays as the show itself does.
// Measured by playing the show once for each set of words (app/moments.h).
std::shared_ptr<const ShowFile> BuiltInShow(const ShowPhrases* phrases = nullptr);

// Where a show file stands as it plays, and what each tick does to it. The
// host keeps its clock; the cursor replaces the press and the tick.
class ShowCursor {
 public:
  explicit ShowCursor(std::shared_ptr<const ShowFile> file);

  const ShowFile& file() const { return *file_; }

  // "Пуск": the first item. An item of effect 1 is started by the show's own
  // press, so that the show file 1..19 plays the built-in show exactly.
  void Press(Show& s);
  // Item `i` from its start, now (a jump to it).
  void Jump(Show& s, std::size_t i);
  // The show carried on from a snapshot of the show the file plays (the
  // built-in show): the item is the one under way at its moment.
  void Place(Show& s, const ShowSnapshot& snapshot);

  enum class Tick {
    kRan,       // the state's body ran, as in the built-in show
    kNextItem,  // the tick ended an item: the next began in its place
    kEnded,     // the tick ended the last item: nothing ran, the show is over
  };
  // A tick of the timer.
  Tick RunTick(Show& s);

  bool Started() const { return started_; }
  bool Over() const { return over_; }
  // The item under way (the last one once the show is over).
  std::size_t Item() const { return item_; }
  const ShowItem& Current() const { return file_->items[item_]; }

 private:
  void Begin(Show& s, std::size_t i, int round);

  std::shared_ptr<const ShowFile> file_;
  std::size_t item_ = 0;
  int round_ = 0;
  std::uint32_t ticksLeft_ = 0;
  bool started_ = false;
  bool over_ = false;
};

}  // namespace runline
