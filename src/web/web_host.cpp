#include "web/web_host.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/phrases.h"
#include "app/show_file.h"
#include "base/numbers.h"
#include "matrix/matrix.h"

namespace runline {

namespace {
// The page has no file: a show's refusals name the query's part instead.
constexpr std::string_view kShowName = "show";
}  // namespace

WebHost::WebHost() = default;

// Rounded, not truncated: a wake-up time handed out by NextWakeMs comes back
// as the same time point, so a timer that goes off on time is never early.
WebHost::Clock::time_point WebHost::At(double ms) {
  lastNow_ =
      Clock::time_point(std::chrono::round<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
  return lastNow_;
}

std::string WebHost::UseText(std::string_view utf8, double nowMs, bool start) {
  try {
    player_.UsePhrases(PhrasesOfMessage(utf8), At(nowMs));
  } catch (const MessageError& e) {
    return e.what();
  }
  if (start) player_.Press(At(nowMs));
  return {};
}

std::string WebHost::UseShow(std::string_view utf8, double nowMs, bool start) {
  std::shared_ptr<const ShowFile> file;
  try {
    file = std::make_shared<const ShowFile>(ParseShowFile(utf8, kShowName));
  } catch (const ShowFileError& e) {
    return e.what();
  }
  player_.UseShowFile(std::move(file), At(nowMs));
  if (start) player_.Press(At(nowMs));
  return {};
}

namespace {

// A count field's text as a show file's count: the characters a number
// field may hold, anything else as "?", so that it stays on its line and
// the core names what is wrong with it.
std::string CountText(std::string_view count) {
  std::string out;
  for (char c : count) out += std::string_view("0123456789+-.eE").find(c) == std::string_view::npos ? '?' : c;
  return out;
}

constexpr std::string_view kSpaces = kShowFileSpaces;
constexpr std::string_view kDigits = kShowFileDigits;

// Quoted messages as far as they read: an unclosed quote runs to the line's
// end, and what follows a message other than another is left out.
std::vector<std::string> RoughMessages(std::string_view words) {
  std::vector<std::string> messages;
  std::size_t i = 0;
  while (i < words.size() && words[i] == '"') {
    std::string& message = messages.emplace_back();
    for (++i; i < words.size() && words[i] != '"'; ++i) {
      if (words[i] == '\\' && i + 1 < words.size() && (words[i + 1] == '"' || words[i + 1] == '\\')) ++i;
      message += words[i];
    }
    i = std::min(words.find_first_not_of(kSpaces, i + 1), words.size());
  }
  return messages;
}

// An item's line of a file the core refused, as far as it reads: the
// effect (1 when it is none of the 19), the count's digits as written, and
// the words as the core takes them; so that the editor lists it to mend.
EditedItem RoughItem(std::string_view content) {
  EditedItem item;
  std::size_t i = std::min(content.find_first_not_of(kDigits), content.size());
  item.effect = static_cast<int>(WholeNumberIn(content.substr(0, i), 1, kLabelCount).value_or(1));
  if (i < content.size() && content[i] == '*') {
    const std::size_t from = i + 1;
    i = std::min(content.find_first_not_of(kDigits, from), content.size());
    item.count = std::string(content.substr(from, i - from));
  }
  const std::string_view words =
      TrimmedOfSpaces(content.substr(std::min(content.find_first_of(kSpaces, i), content.size())));
  if (!words.empty() && words.front() == '"')
    item.messages = RoughMessages(words);
  else if (!words.empty())
    item.messages.emplace_back(words);
  return item;
}

}  // namespace

std::string ShowTextOf(const std::vector<EditedItem>& items, std::string_view tail) {
  std::string text;
  for (const EditedItem& edited : items) {
    ShowFile file;
    ShowItem& item = file.items.emplace_back();
    item.effect = edited.effect;
    item.messages = edited.messages;
    std::string line = ShowFileText(file);
    if (edited.count != "1") line.insert(std::to_string(edited.effect).size(), "*" + CountText(edited.count));
    text += edited.notes + line;
  }
  return text += tail;
}

EditedShow EditedShowOf(std::string_view utf8, std::string_view fileName) {
  EditedShow show;
  std::optional<ShowFile> file;
  try {
    file = ParseShowFile(utf8, fileName);
  } catch (const ShowFileError& e) {
    show.refusal = EditRefusal{e.item(), e.reason()};
    show.refusalLine = e.what();
    if (utf8.size() > kShowFileMaxBytes) return show;  // no show file's items to list
  }
  std::size_t next = 0;  // the core's item for the next item's line
  std::string_view text = WithoutByteOrderMark(utf8);
  while (!text.empty()) {
    const std::string_view line = TakeLine(text);
    const std::string_view content = TrimmedOfSpaces(line);
    if (content.empty() || content.front() == '#') {
      (show.tail += line) += '\n';
      continue;
    }
    EditedItem item = RoughItem(content);
    if (file && next < file->items.size()) {
      const ShowItem& read = file->items[next++];
      item = {read.effect, std::to_string(read.count), read.messages, {}};
    }
    item.notes = std::exchange(show.tail, {});
    show.items.push_back(std::move(item));
  }
  if (file && show.items.size() != file->items.size()) {
    // Lines the core splits otherwise: the items as it read them, alone.
    show = {};
    for (const ShowItem& read : file->items)
      show.items.push_back({read.effect, std::to_string(read.count), read.messages, {}});
  }
  return show;
}

std::optional<EditRefusal> WebHost::UseEdited(const std::vector<EditedItem>& items, int from, double nowMs) {
  std::shared_ptr<const ShowFile> file;
  try {
    file = std::make_shared<const ShowFile>(ParseShowFile(ShowTextOf(items), kShowName));
  } catch (const ShowFileError& e) {
    // The error names the item it refused: the editor's item in that place.
    return EditRefusal{e.item(), e.reason()};
  }
  const int last = static_cast<int>(file->items.size()) - 1;
  player_.UseShowFile(std::move(file), At(nowMs));
  player_.PlayItem(std::clamp(from, 0, last), At(nowMs));
  return std::nullopt;
}

std::optional<double> WebHost::NextWakeMs() const {
  const auto wake = player_.NextWake();
  if (!wake) return std::nullopt;
  return std::chrono::duration<double, std::milli>(wake->time_since_epoch()).count();
}

const DeviceCanvas* WebHost::Paint(int deviceWidth, int deviceHeight, bool full) {
  const Frame& picture = player_.Picture();
  if (!canvas_ || canvas_->DeviceWidth() != deviceWidth || canvas_->DeviceHeight() != deviceHeight) {
    canvas_ = std::make_unique<DeviceCanvas>(deviceWidth, deviceHeight);
    PaintFrame(picture, *canvas_);
  } else if (full) {
    PaintFrame(picture, *canvas_);
  } else if (picture != painted_) {
    PaintFrameChanges(painted_, picture, *canvas_);
  } else {
    return nullptr;
  }
  painted_ = picture;
  return canvas_.get();
}

}  // namespace runline
