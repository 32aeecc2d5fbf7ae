#include "base/quoted.h"

#include <cstddef>

namespace runline {

namespace {

// The length of the UTF-8 sequence at `text[at]` that is a printable
// character beyond ASCII; 0 when the bytes there are not one (a stray byte,
// a cut sequence, a C1 control).
std::size_t PrintableSequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > text.size() || lead > 0xF4) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xC2 && byte(at + 1) < 0xA0) return 0;   // U+0080..U+009F: C1 controls
  if (lead == 0xE0 && byte(at + 1) < 0xA0) return 0;   // overlong
  if (lead == 0xED && byte(at + 1) >= 0xA0) return 0;  // surrogates
  if (lead == 0xF0 && byte(at + 1) < 0x90) return 0;   // overlong
  if (lead == 0xF4 && byte(at + 1) >= 0x90) return 0;  // beyond U+10FFFF
  return length;
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
      ++at;
    } else if (const std::size_t length = PrintableSequence(text, at)) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out += '?';
      ++at;
    }
  }
  return out + "'";
}

}  // namespace runline
