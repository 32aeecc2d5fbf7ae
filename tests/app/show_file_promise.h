// What the show-file reader promises for any text, checked by the seeded
// mutations in runline_core_tests and by libFuzzer (show_file_fuzzer.cpp):
// a text is read within the limits of a show, or refused in one line that
// names the file and the line; a show it reads, written out again
// (ShowFileText), reads back as the same show and the same text.
#pragma once

#include <string>
#include <string_view>

#include "app/show_file.h"

namespace runline {

// Why a show read from `text` would break the promise; "" when it keeps it.
inline std::string ShowFileBroken(std::string_view text) {
  ShowFile file;
  try {
    file = ParseShowFile(text, "f.txt");
  } catch (const ShowFileError& e) {
    const std::string what = e.what();
    if (what.find_first_of("\r\n") != std::string::npos) return "a refusal of more than one line: " + what;
    const std::string place = e.line() > 0 ? ":" + std::to_string(e.line()) : "";
    if (what != "f.txt" + place + ": " + e.reason()) return "a refusal not as FILE:LINE: reason: " + what;
    if (e.line() < 0 || (e.line() == 0) != (e.item() == -1) || e.item() > static_cast<int>(kShowFileMaxItems))
      return "a refusal's line or item out of range: " + what;
    return "";
  }
  if (text.size() > kShowFileMaxBytes) return "a file over the limit was read";
  if (file.items.empty() || file.items.size() > kShowFileMaxItems) return "a show of no items, or too many";
  if (file.LengthMs() > kShowFileMaxMs) return "a show longer than a day";
  for (const ShowItem& item : file.items) {
    if (item.effect < 1 || item.effect > kLabelCount || item.count < 1 || item.count > kShowFileMaxCount ||
        item.messages.size() > 2 || !item.phrases || item.run.lengthMs <= 0)
      return "an item out of range at line " + std::to_string(item.line);
  }
  const std::string written = ShowFileText(file);
  ShowFile again;
  try {
    again = ParseShowFile(written, "g.txt");
  } catch (const ShowFileError& e) {
    return std::string("its own text is refused: ") + e.what();
  }
  if (again.items.size() != file.items.size()) return "read back with another number of items";
  for (std::size_t i = 0; i < file.items.size(); ++i) {
    const ShowItem &a = file.items[i], &b = again.items[i];
    if (a.effect != b.effect || a.count != b.count || a.messages != b.messages || *a.phrases != *b.phrases ||
        a.run.lengthMs != b.run.lengthMs || a.run.ticks != b.run.ticks)
      return "item " + std::to_string(i + 1) + " read back otherwise";
  }
  if (ShowFileText(again) != written) return "its text written again differs";
  return "";
}

}  // namespace runline
