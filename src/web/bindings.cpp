// The page's entry points into the show, for the page's script: plain C
// functions over the one show of the page, with times in performance.now()'s
// milliseconds. Every decision stays in the WebHost; the script only carries
// the clock, the screen and the reader's input.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "web/serial_stream.h"
#include "web/web_host.h"

namespace {
runline::WebHost& Page() {
  static runline::WebHost host;
  return host;
}

runline::SerialStream& Board() {
  static runline::SerialStream stream;
  return stream;
}

std::string& ShowText() {
  static std::string text;
  return text;
}

std::string& Text() {
  static std::string text;
  return text;
}

// The show editor's items and the lines after them, as the page last
// handed them over or as a show file read them.
runline::EditedShow& Edited() {
  static runline::EditedShow show;
  return show;
}

int& RefusedItem() {
  static int item = -1;
  return item;
}

// The page's language (rl_use_language), which the core's messages are put in.
runline::Language& PageLanguage() {
  static runline::Language language = runline::Language::kRussian;
  return language;
}

std::string Said(std::string_view message) { return runline::Localized(message, PageLanguage()); }

// A string handed to the page: valid until the next one.
const char* Kept(std::string text) {
  static std::string kept;
  kept = std::move(text);
  return kept.c_str();
}
}  // namespace

extern "C" {

// The page speaks English (1) or Russian (0, as it starts): the messages of
// the core that the page shows come in it.
EMSCRIPTEN_KEEPALIVE void rl_use_language(int english) {
  PageLanguage() = english ? runline::Language::kEnglish : runline::Language::kRussian;
}

// "Пуск" was pressed.
EMSCRIPTEN_KEEPALIVE void rl_press(double nowMs) { Page().Press(nowMs); }

// A click on label N (1 to 19; anything else does nothing).
EMSCRIPTEN_KEEPALIVE void rl_play_effect(int effect, double nowMs) { Page().PlayEffect(effect, nowMs); }

// The keys: -> and <- (direction +1 or -1), P and Pause.
EMSCRIPTEN_KEEPALIVE void rl_step_effect(int direction, double nowMs) {
  if (direction > 0) Page().NextEffect(nowMs);
  if (direction < 0) Page().PreviousEffect(nowMs);
}
EMSCRIPTEN_KEEPALIVE void rl_toggle_pause(double nowMs) { Page().TogglePause(nowMs); }
EMSCRIPTEN_KEEPALIVE int rl_paused() { return Page().player().Paused() ? 1 : 0; }

// The window's caption as it stands (it says so while paused), UTF-8 ending in a NUL.
EMSCRIPTEN_KEEPALIVE const char* rl_caption() {
  static std::string caption;
  caption = Said(Page().player().Caption());
  return caption.c_str();
}

// Where the page writes a person's words or a file's name (UTF-8, `bytes`
// long) for rl_use_text and rl_edit_read: the whole text, however long and
// whatever it holds, so that the core refuses it for what it is.
EMSCRIPTEN_KEEPALIVE char* rl_text_buffer(int bytes) {
  Text().resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
  return Text().data();
}
// A message of the core in the text buffer (one the downloads' worker
// brought), in the page's language, UTF-8 ending in a NUL.
EMSCRIPTEN_KEEPALIVE const char* rl_localized() { return Kept(Said(Text())); }

// The words in the text buffer go on the sign; start != 0: the show starts
// anew with them. "" when taken, else why not (UTF-8, ending in a NUL).
EMSCRIPTEN_KEEPALIVE const char* rl_use_text(int start, double nowMs) {
  return Kept(Said(Page().UseText(Text(), nowMs, start != 0)));
}

// Where the page writes a show file's text (UTF-8, `bytes` long) for
// rl_use_show. The page grows it to the text: a show file is longer than
// the words' buffer would take.
EMSCRIPTEN_KEEPALIVE char* rl_show_buffer(int bytes) {
  ShowText().resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
  return ShowText().data();
}

// The show file in the show buffer plays in place of the built-in show;
// start != 0: from its first item at once. "" when taken, else the one-line
// reason (UTF-8, ending in a NUL).
EMSCRIPTEN_KEEPALIVE const char* rl_use_show(int start, double nowMs) {
  static std::string refusal;
  refusal = Said(Page().UseShow(ShowText(), nowMs, start != 0));
  return refusal.c_str();
}

// The editor's items, handed over one by one after rl_edit_clear (which
// takes the lines after the last item, `tail` bytes in the show buffer):
// the effect, then the count field's text, the words and the lines above
// the item, which the page writes into the show buffer first, `count`,
// `first`, `second` and `notes` bytes in turn (-1: no such words).
EMSCRIPTEN_KEEPALIVE void rl_edit_clear(int tail) {
  Edited() = {};
  Edited().tail = ShowText().substr(0, static_cast<std::size_t>(tail > 0 ? tail : 0));
}
EMSCRIPTEN_KEEPALIVE void rl_edit_add(int effect, int count, int first, int second, int notes) {
  runline::EditedItem& item = Edited().items.emplace_back();
  item.effect = effect;
  std::size_t at = 0;
  const auto take = [&at](int bytes) {
    const std::string part = ShowText().substr(at, static_cast<std::size_t>(bytes > 0 ? bytes : 0));
    at += part.size();
    return part;
  };
  item.count = take(count);
  for (int bytes : {first, second}) {
    if (bytes < 0) break;
    item.messages.push_back(take(bytes));
  }
  item.notes = take(notes);
}

// The editor's items as a show file's text, UTF-8 ending in a NUL.
EMSCRIPTEN_KEEPALIVE const char* rl_edit_text() {
  return Kept(runline::ShowTextOf(Edited().items, Edited().tail));
}

// The editor's show plays from item `from` at once: "" when taken, else why
// not (UTF-8, ending in a NUL), and rl_edit_refused_item() says which item
// (-1: the show as a whole).
EMSCRIPTEN_KEEPALIVE const char* rl_edit_use(int from, double nowMs) {
  const std::optional<runline::EditRefusal> refusal = Page().UseEdited(Edited().items, from, nowMs);
  RefusedItem() = refusal ? refusal->item : -1;
  return Kept(refusal ? Said(refusal->why) : std::string());
}
EMSCRIPTEN_KEEPALIVE int rl_edit_refused_item() { return RefusedItem(); }

// The show file in the show buffer, named `name` (UTF-8 in the text buffer)
// in the refusals, read into the editor's items: "" when read, else the
// one-line refusal, "NAME:LINE: why", and rl_edit_refused_item() says which
// item (-1: the file as a whole). A refused file's items are read as far as
// each line goes, so that the editor lists them to mend.
EMSCRIPTEN_KEEPALIVE const char* rl_edit_read() {
  Edited() = runline::EditedShowOf(ShowText(), Text());
  RefusedItem() = Edited().refusal ? Edited().refusal->item : -1;
  return Kept(Said(Edited().refusalLine));
}

// What the editor's items hold, to fill its fields: UTF-8 ending in a NUL.
EMSCRIPTEN_KEEPALIVE int rl_edit_count() { return static_cast<int>(Edited().items.size()); }
EMSCRIPTEN_KEEPALIVE int rl_edit_effect(int i) {
  return Edited().items.at(static_cast<std::size_t>(i)).effect;
}
EMSCRIPTEN_KEEPALIVE const char* rl_edit_times(int i) {
  return Kept(Edited().items.at(static_cast<std::size_t>(i)).count);
}
EMSCRIPTEN_KEEPALIVE const char* rl_edit_notes(int i) {
  return Kept(Edited().items.at(static_cast<std::size_t>(i)).notes);
}
EMSCRIPTEN_KEEPALIVE const char* rl_edit_tail() { return Kept(Edited().tail); }
// Item i's words k (0 or 1); null when it has none.
EMSCRIPTEN_KEEPALIVE const char* rl_edit_words(int i, int k) {
  const std::vector<std::string>& messages = Edited().items.at(static_cast<std::size_t>(i)).messages;
  return static_cast<std::size_t>(k) < messages.size() ? Kept(messages[static_cast<std::size_t>(k)])
                                                       : nullptr;
}

// Whether label N's effect plays nothing in the show that plays (a show
// file without it): the page dims the label.
EMSCRIPTEN_KEEPALIVE int rl_effect_absent(int effect) {
  const runline::ShowFile* file = Page().player().UsedShowFile();
  return file && file->FirstItemOf(effect) < 0 ? 1 : 0;
}

// Label N's tooltip for the words on the sign, "Эффект 7 · 5,4 с" (or, with a
// show file, why the label plays nothing), UTF-8 ending in a NUL.
EMSCRIPTEN_KEEPALIVE const char* rl_effect_tip(int effect) {
  static std::string tip;
  tip = Said(Page().player().Tip(effect));
  return tip.c_str();
}

// The page's timer went off: 1 when a tick ran, 0 when it was early.
EMSCRIPTEN_KEEPALIVE int rl_fire(double nowMs) { return Page().Fire(nowMs) ? 1 : 0; }

// When to call rl_fire next; -1 while the timer is off.
EMSCRIPTEN_KEEPALIVE double rl_next_wake() { return Page().NextWakeMs().value_or(-1.0); }

// The sign's RGBA pixels for a screen of width x height device pixels, or 0
// when the picture on that screen is already current (full != 0: paint it
// all, the screen was cleared).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rl_paint(int width, int height, int full) {
  const runline::DeviceCanvas* canvas = Page().Paint(width, height, full != 0);
  return canvas ? canvas->rgba().data() : nullptr;
}

// The picture on the sign, its 96 columns (bit r: row r from the top).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rl_picture() { return Page().player().Picture().data(); }

EMSCRIPTEN_KEEPALIVE std::uint32_t rl_label_version() { return Page().player().LabelVersion(); }

// Label k's background and text colours as SysColor values, background * 16 + text.
EMSCRIPTEN_KEEPALIVE int rl_label_look(int k) {
  const runline::LabelLook look = Page().player().Labels().at(static_cast<std::size_t>(k));
  return static_cast<int>(look.background) * 16 + static_cast<int>(look.text);
}

EMSCRIPTEN_KEEPALIVE int rl_current_label() { return Page().player().CurrentLabel(); }

EMSCRIPTEN_KEEPALIVE std::uint32_t rl_error_count() { return Page().player().ErrorCount(); }

// The last error's message, UTF-8 ending in a NUL.
EMSCRIPTEN_KEEPALIVE const char* rl_last_error() { return Kept(Said(Page().player().LastError())); }

// The board on Web Serial: the frame due at `nowMs` for the picture on the
// sign (live/serial_frame.h, rl_serial_frame_size bytes), or 0 when none is
// due; rl_serial_due says when the picture that stands goes again (-1:
// nothing sent yet).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* rl_serial_take(double nowMs) {
  static runline::live::SerialFrameBytes frame;
  const runline::Player& player = Page().player();
  const auto due = Board().Take(player.Picture(), player.PictureCount(), nowMs);
  if (!due) return nullptr;
  frame = *due;
  return frame.data();
}
EMSCRIPTEN_KEEPALIVE int rl_serial_frame_size() { return static_cast<int>(runline::live::kSerialFrameSize); }
EMSCRIPTEN_KEEPALIVE double rl_serial_due() { return Board().NextDueMs().value_or(-1.0); }
}
