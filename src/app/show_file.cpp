#include "app/show_file.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/phrases.h"
#include "app/sequencer.h"
#include "base/numbers.h"

namespace runline {

namespace {

constexpr std::string_view kSpaces = kShowFileSpaces;
constexpr std::string_view kDigits = kShowFileDigits;

// A value of the file quoted in a message, kept on one line.
std::string Shown(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return out + "'";
}

// "1 to 19", as the messages say what may be given.
std::string Span(std::int64_t min, std::int64_t max) {
  return std::to_string(min) + " to " + std::to_string(max);
}

constexpr auto kMaxItems = static_cast<std::int64_t>(kShowFileMaxItems);

std::string NoEffect(std::string_view digits) {
  return "there is no effect " + std::string(digits) + ": the effects are " + Span(1, kLabelCount);
}

std::string NoCount(std::string_view digits) {
  return "a count of " + std::string(digits) + ": an item plays " + Span(1, kShowFileMaxCount) + " times";
}

// "1, 3, 9, 10, 11, 14, 15, 16 and 19": the effects that show words, each once.
std::string EffectsWithWords() {
  std::string list;
  int last = 0;
  for (int effect = 1; effect <= kLabelCount; ++effect) {
    if (!EffectTakesWords(effect)) continue;
    if (last != 0) list += (list.empty() ? "" : ", ") + std::to_string(last);
    last = effect;
  }
  return list + " and " + std::to_string(last);
}

// The run of digits at `i`, which it moves past, and its value when that is
// at most `max`.
struct Digits {
  std::string_view text;
  std::optional<std::int64_t> value;
};
Digits TakeDigits(std::string_view text, std::size_t& i, std::int64_t max) {
  const std::size_t end = std::min(text.find_first_not_of(kDigits, i), text.size());
  const std::string_view digits = text.substr(i, end - i);
  i = end;
  return {digits, WholeNumberIn(digits, 0, max)};
}

// Reads one line of a show file, or says what is wrong with it.
class LineReader {
 public:
  LineReader(std::string_view fileName, int line, std::size_t item)
      : fileName_(fileName), line_(line), item_(static_cast<int>(item)) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw ShowFileError(fileName_, line_, item_, what);
  }

  ShowItem Item(std::string_view text) const {
    ShowItem item;
    item.line = line_;
    std::size_t i = 0;
    const std::string_view token = text.substr(0, text.find_first_of(kSpaces));
    const Digits effect = TakeDigits(text, i, kLabelCount);
    if (effect.text.empty())
      Fail(Shown(token) + " is not an effect: an item starts with an effect " + RangeText(1, kLabelCount));
    if (!effect.value) Fail(NoEffect(effect.text));
    item.effect = static_cast<int>(*effect.value);
    if (i < text.size() && text[i] == '*') {
      ++i;
      const Digits count = TakeDigits(text, i, kShowFileMaxCount);
      if (count.text.empty())
        Fail(Shown(token) + ": '*' is followed by the count, " + RangeText(1, kShowFileMaxCount));
      if (!count.value) Fail(NoCount(count.text));
      item.count = static_cast<int>(*count.value);
    }
    if (i < text.size() && kSpaces.find(text[i]) == std::string_view::npos)
      Fail(Shown(token) + " is not an effect " + RangeText(1, kLabelCount) + " with an optional *COUNT");
    if (item.effect < 1) Fail(NoEffect("0"));
    if (item.count < 1) Fail(NoCount("0"));
    const std::string_view words = TrimmedOfSpaces(text.substr(i));
    // "9 * 2 A" reads as a count set apart by mistake far more often than
    // as words that begin with a star: those are quoted.
    if (words.starts_with('*')) {
      Fail(Shown(words) + ": a count follows the effect at once, as in " + std::to_string(item.effect) +
           "*2; words that begin with '*' are quoted");
    }
    item.messages = Messages(words);
    return item;
  }

 private:
  // The words after the effect: none, the rest of the line, or quoted messages.
  std::vector<std::string> Messages(std::string_view words) const {
    if (words.empty()) return {};
    if (words.front() != '"') return {std::string(words)};
    std::vector<std::string> messages;
    std::size_t i = 0;
    while (i < words.size()) {
      if (words[i] != '"')
        Fail("after a quoted message, only another quoted message may follow: " + Shown(words.substr(i)));
      std::string message;
      for (++i;; ++i) {
        if (i == words.size())
          Fail("the quote that opens message " + std::to_string(messages.size() + 1) + " is not closed");
        if (words[i] == '"') break;
        if (words[i] == '\\') {
          if (i + 1 == words.size() || (words[i + 1] != '"' && words[i + 1] != '\\'))
            Fail("a backslash inside quotes escapes only \\\" and \\\\");
          ++i;
        }
        message += words[i];
      }
      messages.push_back(std::move(message));
      i = words.find_first_not_of(kSpaces, i + 1);
      if (i == std::string_view::npos) break;
    }
    return messages;
  }

  std::string_view fileName_;
  int line_;
  int item_;
};

// A show longer than kShowFileMaxMs, which is a day as the reason says.
std::string PassesTheLimit() {
  constexpr std::int64_t kHourMs = 60 * 60 * 1000;
  static_assert(kShowFileMaxMs % kHourMs == 0 && kShowFileMaxMs / kHourMs == 24, "the reason says a day");
  return "the show passes a day here; a show lasts at most " + std::to_string(kShowFileMaxMs / kHourMs) +
         " hours";
}

// The words of an item as the show puts them on the sign.
ShowPhrases PhrasesOf(const ShowItem& item, const LineReader& reader) {
  if (!item.messages.empty() && !EffectTakesWords(item.effect))
    reader.Fail("effect " + std::to_string(item.effect) + " shows no words (the effects with words are " +
                EffectsWithWords() + ")");
  const auto most = static_cast<std::size_t>(EffectMessages(item.effect));
  if (item.messages.size() > most) {
    reader.Fail(std::to_string(item.messages.size()) + " messages: effect " + std::to_string(item.effect) +
                " takes " + (most == 2 ? "one or two (its first and second phrase)" : "one"));
  }
  std::size_t at = 0;
  try {
    if (item.messages.empty()) return BuiltInPhrases();
    if (item.messages.size() == 1) return PhrasesOfMessage(item.messages[0]);
    MessageBytes(item.messages[0]);
    at = 1;
    return PhrasesOfUnfolding(item.messages[0], item.messages[1]);
  } catch (const MessageError& e) {
    reader.Fail(std::string(at == 1 ? "the second message: " : "") + e.what());
  }
}

}  // namespace

std::string_view TrimmedOfSpaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kShowFileSpaces);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kShowFileSpaces) - first + 1);
}

ShowFileError::ShowFileError(std::string_view fileName, int line, int item, const std::string& reason)
    : std::invalid_argument(std::string(fileName) + (line > 0 ? ":" + std::to_string(line) : std::string()) +
                            ": " + reason),
      line_(line),
      item_(item),
      reason_(reason) {}

std::int64_t ShowFile::LengthMs() const {
  std::int64_t total = 0;
  for (const ShowItem& item : items) total += item.count * item.run.lengthMs;
  return total;
}

int ShowFile::FirstItemOf(int effect) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].effect == effect) return static_cast<int>(i);
  }
  return -1;
}

ShowFile ParseShowFile(std::string_view text, std::string_view fileName) {
  static_assert(kShowFileMaxBytes % 1024 == 0, "the refusal counts whole KB");
  if (text.size() > kShowFileMaxBytes) {
    throw ShowFileError(fileName, 0, -1,
                        "larger than " + std::to_string(kShowFileMaxBytes / 1024) +
                            " KB; a show file lists at most " + std::to_string(kMaxItems) + " short lines");
  }
  text = WithoutByteOrderMark(text);
  ShowFile file;
  std::int64_t total = 0;
  int line = 0;
  while (!text.empty()) {
    std::string_view content = TakeLine(text);
    ++line;
    const LineReader reader(fileName, line, file.items.size());
    if (!IsUtf8(content)) reader.Fail("not UTF-8 text; a show file is UTF-8");
    content = TrimmedOfSpaces(content);
    if (content.empty() || content.front() == '#') continue;
    if (file.items.size() == kShowFileMaxItems)
      reader.Fail("more than " + std::to_string(kMaxItems) + " items; a show holds " + Span(1, kMaxItems));
    ShowItem item = reader.Item(content);
    const ShowPhrases phrases = PhrasesOf(item, reader);
    // Items with the same words share them, and those with the same effect
    // too its run: a long show of few messages is made ready quickly.
    for (const ShowItem& before : file.items) {
      if (*before.phrases == phrases) {
        item.phrases = before.phrases;
        if (before.effect == item.effect) item.run = before.run;
        break;
      }
    }
    if (!item.phrases) item.phrases = std::make_shared<const ShowPhrases>(phrases);
    if (item.run.lengthMs == 0) item.run = RunOfEffect(item.effect, item.phrases.get());
    total += item.count * item.run.lengthMs;
    if (total > kShowFileMaxMs) reader.Fail(PassesTheLimit());
    file.items.push_back(std::move(item));
  }
  if (file.items.empty()) {
    throw ShowFileError(
        fileName, 0, -1,
        "no items; a show file lists " + Span(1, kMaxItems) + " effects, one per line (\"9 ОТКРЫТО\")");
  }
  return file;
}

namespace {

// Whether a message must be quoted to read back as itself: unquoted, the
// rest of the line is one message, trimmed, that does not begin with a
// quote (nor with "*", which would read as a count); two messages are
// always quoted.
bool NeedsQuotes(const ShowItem& item, std::string_view message) {
  return item.messages.size() > 1 || message.empty() || TrimmedOfSpaces(message) != message ||
         message.front() == '"' || message.front() == '*';
}

}  // namespace

std::string ShowFileText(const ShowFile& file) {
  std::string text;
  for (const ShowItem& item : file.items) {
    text += std::to_string(item.effect);
    if (item.count != 1) text += "*" + std::to_string(item.count);
    for (const std::string& message : item.messages) {
      if (!NeedsQuotes(item, message)) {
        text += " " + message;
        continue;
      }
      text += " \"";
      for (char c : message) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
      }
      text += '"';
    }
    text += '\n';
  }
  return text;
}

ShowCursor::ShowCursor(std::shared_ptr<const ShowFile> file) : file_(std::move(file)) {
  if (!file_ || file_->items.empty()) throw std::invalid_argument("a show file with no items");
}

void ShowCursor::Press(Show& s) {
  const ShowItem& first = file_->items.front();
  if (first.effect != 1) {
    Begin(s, 0, 0);
    return;
  }
  // The press itself, with its timer rule, as "Пуск" starts the built-in show.
  s.phrases = first.phrases.get();
  HandleClick(s);
  item_ = 0;
  round_ = 0;
  ticksLeft_ = first.run.ticks;
  started_ = true;
  over_ = false;
}

void ShowCursor::Jump(Show& s, std::size_t i) { Begin(s, i, 0); }

void ShowCursor::Place(Show& s, const ShowSnapshot& snapshot) {
  // Item i's ticks follow the tick that began it; the next one ends it.
  std::uint32_t begun = 0;
  started_ = true;
  over_ = true;
  for (item_ = 0; item_ < file_->items.size(); ++item_) {
    const std::uint32_t ends = begun + Current().run.ticks + 1;
    if (snapshot.ticks < ends) {
      ticksLeft_ = ends - 1 - snapshot.ticks;
      over_ = false;
      break;
    }
    begun = ends;
  }
  if (over_) item_ = file_->items.size() - 1;
  round_ = 0;
  s.phrases = Current().phrases.get();
  TakeOver(s, snapshot);
}

void ShowCursor::Begin(Show& s, std::size_t i, int round) {
  const ShowItem& item = file_->items.at(i);
  item_ = i;
  round_ = round;
  ticksLeft_ = item.run.ticks;
  started_ = true;
  over_ = false;
  s.phrases = item.phrases.get();
  TakeOver(s, item.run.start);
}

ShowCursor::Tick ShowCursor::RunTick(Show& s) {
  if (!started_ || over_ || ticksLeft_ > 0) {
    if (started_ && !over_) --ticksLeft_;
    HandleTimer(s);
    return Tick::kRan;
  }
  // This tick would end the item.
  const ShowItem& item = Current();
  std::size_t next = item_;
  int round = round_ + 1;
  if (round == item.count) {
    ++next;
    round = 0;
  }
  if (next == file_->items.size()) {
    over_ = true;
    if (item.effect == kLabelCount) {
      HandleTimer(s);  // the show's own last tick
      return Tick::kRan;
    }
    s.Running = 0;  // the last picture stands, as at the built-in show's end
    return Tick::kEnded;
  }
  const ShowItem& following = file_->items[next];
  if (following.effect == item.effect + 1 && *following.phrases == *item.phrases) {
    // The show goes on into that effect by itself, exactly as it would.
    HandleTimer(s);
    item_ = next;
    round_ = 0;
    ticksLeft_ = following.run.ticks;
    s.phrases = following.phrases.get();
    return Tick::kRan;
  }
  Begin(s, next, round);
  return Tick::kNextItem;
}

}  // namespace runline
