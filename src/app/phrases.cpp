#include "app/phrases.h"

namespace runline {

namespace {

// "€" (U+20AC); a control character by its code point alone.
std::string Describe(std::string_view original, unsigned code) {
  // Formatted by hand: printf's machinery would double the web page's size.
  std::string hex = "U+";
  const int digits = code > 0xFFFF ? (code > 0xFFFFF ? 6 : 5) : 4;
  for (int d = digits - 1; d >= 0; --d) hex += "0123456789ABCDEF"[(code >> (4 * d)) & 0xF];
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return hex;
  return "\"" + std::string(original) + "\" (" + hex + ")";
}

// Decodes one UTF-8 sequence at `i`; false for a malformed one.
bool NextCodePoint(std::string_view s, std::size_t& i, unsigned& code) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t length = 0;
  if (b0 < 0x80) {
    code = b0;
    length = 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    code = b0 & 0x1Fu;
    length = 2;
  } else if ((b0 & 0xF0) == 0xE0) {
    code = b0 & 0x0Fu;
    length = 3;
  } else if ((b0 & 0xF8) == 0xF0) {
    code = b0 & 0x07u;
    length = 4;
  } else {
    return false;
  }
  if (i + length > s.size()) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    code = (code << 6) | (b & 0x3Fu);
  }
  constexpr unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  i += length;
  return true;
}

// Centred in the 16 texts, then spaces up to `length`.
Phrase Placed(std::string_view bytes, std::size_t length) {
  const std::size_t start = (kMessageMax - bytes.size()) / 2;
  std::string text(start, ' ');
  text += bytes;
  text.resize(length, ' ');
  Phrase p;
  for (char c : text) p.bytes[p.size++] = c;
  return p;
}

Phrase RunningLineOf(std::string_view bytes) {
  Phrase p;
  for (char c : bytes) p.bytes[p.size++] = c;
  p.bytes[p.size++] = ' ';
  return p;
}

Phrase PhraseFor(PhraseSlot slot, std::string_view bytes) {
  if (slot == PhraseSlot::kRunningLine) return RunningLineOf(bytes);
  return Placed(bytes, BuiltInPhrases()[slot].size());
}

}  // namespace

std::string MessageBytes(std::string_view utf8) {
  std::string bytes;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    ++characters;
    unsigned code = 0;
    const std::size_t at = i;
    if (!NextCodePoint(utf8, i, code)) {
      throw MessageError("character " + std::to_string(characters) + " of the message is not valid UTF-8");
    }
    unsigned char out = 0;
    if (code >= 0x20 && code <= 0x7E) {
      out = static_cast<unsigned char>(code);
    } else if (code >= 0x410 && code <= 0x44F) {  // А..я
      out = static_cast<unsigned char>(0xC0 + (code - 0x410));
    } else if (code == 0x401 || code == 0x451) {  // Ё, ё: the font has no Ё
      out = code == 0x401 ? 0xC5 : 0xE5;
    } else {
      throw MessageError("character " + std::to_string(characters) + " of the message, " +
                         Describe(utf8.substr(at, i - at), code) +
                         ", is not on the sign: it draws printable ASCII and the Cyrillic letters А-я");
    }
    bytes += static_cast<char>(out);
  }
  if (characters == 0)
    throw MessageError("the message is empty: give 1 to " + std::to_string(kMessageMax) + " characters");
  if (characters > kMessageMax) {
    throw MessageError("the message has " + std::to_string(characters) +
                       " characters; the sign holds at most " + std::to_string(kMessageMax));
  }
  return bytes;
}

ShowPhrases PhrasesOfMessage(std::string_view utf8) {
  const std::string bytes = MessageBytes(utf8);
  ShowPhrases phrases;
  for (std::size_t i = 0; i < kPhraseSlots; ++i)
    phrases.texts[i] = PhraseFor(static_cast<PhraseSlot>(i), bytes);
  return phrases;
}

ShowPhrases PhrasesOfUnfolding(std::string_view first, std::string_view second) {
  ShowPhrases phrases = PhrasesOfMessage(first);
  phrases.texts[static_cast<std::size_t>(PhraseSlot::kUnfoldingSecond)] =
      PhraseFor(PhraseSlot::kUnfoldingSecond, MessageBytes(second));
  return phrases;
}

bool IsUtf8(std::string_view text) {
  unsigned code = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!NextCodePoint(text, i, code)) return false;
  }
  return true;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

std::string_view TakeLine(std::string_view& text) {
  const std::size_t end = text.find_first_of("\r\n");
  const std::string_view line = text.substr(0, end);
  std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
  if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
  text.remove_prefix(next);
  return line;
}

ShowPhrases PhrasesOfFile(std::string_view text, std::string_view fileName) {
  text = WithoutByteOrderMark(text);
  ShowPhrases phrases = BuiltInPhrases();
  std::size_t line = 0;
  while (!text.empty()) {
    const std::string_view content = TakeLine(text);
    ++line;
    if (line > kPhraseSlots) {
      if (content.empty() && text.find_first_not_of("\r\n") == std::string_view::npos) break;
      throw MessageError(std::string(fileName) + ":" + std::to_string(line) +
                         ": one line too many: a phrases file has " + std::to_string(kPhraseSlots) +
                         " lines, one per phrase of the show");
    }
    if (content.empty()) continue;
    try {
      phrases.texts[line - 1] = PhraseFor(static_cast<PhraseSlot>(line - 1), MessageBytes(content));
    } catch (const MessageError& e) {
      throw MessageError(std::string(fileName) + ":" + std::to_string(line) + ": " + e.what());
    }
  }
  return phrases;
}

}  // namespace runline
