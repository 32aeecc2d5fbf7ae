#include "base/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace runline {
namespace {

// What a terminal would act on never passes: C0 controls, DEL, C1 controls
// (raw, or as UTF-8) and bytes that are no UTF-8; printable letters of any
// script do.
TEST(Quoted, ShowsWhatATerminalWouldActOnAsQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/ttyACM0", "'/dev/ttyACM0'"},
      {"", "''"},
      {"a\nb\tc\rd", "'a?b?c?d'"},
      {"\x1b[2J", "'?[2J'"},
      {"x\x7fy", "'x?y'"},
      {"\xc2\x9bm", "'??m'"},  // U+009B, CSI as UTF-8
      {"\x9bm", "'?m'"},       // CSI as a raw byte
      {"Привет ☺ 𝄞", "'Привет ☺ 𝄞'"},
      {"\xc3", "'?'"},                                        // cut short
      {"\xe0\x80\xaf", "'" + std::string(3, '?') + "'"},      // overlong
      {"\xed\xa0\x80", "'" + std::string(3, '?') + "'"},      // a surrogate
      {"\xf4\x90\x80\x80", "'" + std::string(4, '?') + "'"},  // beyond U+10FFFF
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quoted(text), quoted) << quoted;
}

}  // namespace
}  // namespace runline
