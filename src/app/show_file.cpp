#include "app/show_file.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/phrases.h"
#include "app/sequencer.h"

namespace runline {

namespace {

constexpr std::string_view kSpaces = " \t";

std::string_view Trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpaces) - first + 1);
}

// A value of the file quoted in a message, kept on one line.
std::string Shown(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return out + "'";
}

// Reads one line of a show file, or says what is wrong with it.
class LineReader {
 public:
  LineReader(std::string_view fileName, int line)
      : prefix_(std::string(fileName) + ":" + std::to_string(line) + ": ") {}

  [[noreturn]] void Fail(const std::string& what) const { throw ShowFileError(prefix_ + what); }

  ShowItem Item(std::string_view text, int line) const {
    ShowItem item;
    item.line = line;
    std::size_t i = 0;
    const std::string_view token = text.substr(0, text.find_first_of(kSpaces));
    item.effect = Number(text, i, 19, token, "is not an effect: an item starts with an effect from 1 to 19");
    if (i < text.size() && text[i] == '*') {
      ++i;
      if (i == text.size() || text[i] < '0' || text[i] > '9')
        Fail(Shown(token) + ": '*' is followed by the count, from 1 to 99");
      item.count = Number(text, i, kShowFileMaxCount, token, "");
    }
    if (i < text.size() && kSpaces.find(text[i]) == std::string_view::npos)
      Fail(Shown(token) + " is not an effect from 1 to 19 with an optional *COUNT");
    if (item.effect < 1) Fail("there is no effect 0: the effects are 1 to 19");
    if (item.count < 1) Fail("a count of 0: an item plays 1 to 99 times");
    item.messages = Messages(Trimmed(text.substr(i)));
    return item;
  }

 private:
  // Digits at `i` as a number up to `max`; the message says what is wrong.
  int Number(std::string_view text, std::size_t& i, int max, std::string_view token,
             const std::string& notNumber) const {
    const std::size_t start = i;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (value <= max) value = value * 10 + (text[i] - '0');
      ++i;
    }
    if (i == start) Fail(Shown(token) + " " + notNumber);
    if (value > max) {
      if (max == kShowFileMaxCount)
        Fail("a count of " + std::string(text.substr(start, i - start)) + ": an item plays 1 to 99 times");
      Fail("there is no effect " + std::string(text.substr(start, i - start)) + ": the effects are 1 to 19");
    }
    return static_cast<int>(value);
  }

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

  std::string prefix_;
};

// The words of an item as the show puts them on the sign.
ShowPhrases PhrasesOf(const ShowItem& item, const LineReader& reader) {
  if (!item.messages.empty() && !EffectTakesWords(item.effect))
    reader.Fail("effect " + std::to_string(item.effect) +
                " shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 and 19)");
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

bool EffectTakesWords(int effect) {
  constexpr int kWithWords[] = {1, 3, 9, 10, 11, 14, 15, 16, 19};
  return std::find(std::begin(kWithWords), std::end(kWithWords), effect) != std::end(kWithWords);
}

int EffectMessages(int effect) {
  if (!EffectTakesWords(effect)) return 0;
  return effect == 16 ? 2 : 1;
}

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
  const std::string name(fileName);
  if (text.size() > kShowFileMaxBytes)
    throw ShowFileError(name + ": larger than 64 KB; a show file lists at most 256 short lines");
  text = WithoutByteOrderMark(text);
  ShowFile file;
  std::int64_t total = 0;
  int line = 0;
  while (!text.empty()) {
    std::string_view content = TakeLine(text);
    ++line;
    const LineReader reader(name, line);
    if (!IsUtf8(content)) reader.Fail("not UTF-8 text; a show file is UTF-8");
    content = Trimmed(content);
    if (content.empty() || content.front() == '#') continue;
    if (file.items.size() == kShowFileMaxItems) reader.Fail("more than 256 items; a show holds 1 to 256");
    ShowItem item = reader.Item(content, line);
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
    if (total > kShowFileMaxMs) reader.Fail("the show passes a day here; a show lasts at most 24 hours");
    file.items.push_back(std::move(item));
  }
  if (file.items.empty())
    throw ShowFileError(name +
                        ": no items; a show file lists 1 to 256 effects, one per line (\"9 ОТКРЫТО\")");
  return file;
}

std::string ShowFileText(const ShowFile& file) {
  std::string text;
  for (const ShowItem& item : file.items) {
    text += std::to_string(item.effect);
    if (item.count != 1) text += "*" + std::to_string(item.count);
    for (const std::string& message : item.messages) {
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
