// The words the show puts on the sign: the built-in phrases, or a person's
// own message placed so that every effect keeps its timing.
//
// A message is 1 to 16 characters the sign's font can draw: printable ASCII
// (small Latin letters are drawn as capitals) and the Cyrillic letters А–я;
// Ё and ё are drawn as Е and е. It is centred in the sign's 16 character
// texts and padded to the length of the built-in phrase it replaces; the
// running line (effect 1) scrolls it followed by one space.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "show/show_phrases.h"

namespace runline {

// The effect that says each phrase, in the order of PhraseSlot: the one list
// of the effects that show words, which show files, the help and the page's
// editor read.
inline constexpr std::array<int, kPhraseSlots> kPhraseEffects = {1, 3, 9, 10, 11, 14, 15, 16, 16, 19};

// How many messages an item of the effect takes at most: 0, 1, or 2 for
// effect 16 (its first and second phrase).
constexpr int EffectMessages(int effect) {
  int phrases = 0;
  for (const int e : kPhraseEffects) phrases += e == effect ? 1 : 0;
  return phrases;
}

// True for the effects that show a phrase (and so take words).
constexpr bool EffectTakesWords(int effect) { return EffectMessages(effect) > 0; }

// A message that cannot be shown, with the reason in one line.
class MessageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A message (UTF-8) as the sign's Windows-1251 bytes, 1 to 16 characters;
// MessageError names the first character the font cannot draw and its
// position, or says the length limit.
std::string MessageBytes(std::string_view utf8);

// Every phrase of the show replaced by the message, placed by the rule above.
ShowPhrases PhrasesOfMessage(std::string_view utf8);

// Every phrase the first message, except effect 16's second phrase, which
// is the second message: effect 16 unfolding two messages of its own.
ShowPhrases PhrasesOfUnfolding(std::string_view first, std::string_view second);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);

// A text file as people write it, read line by line: a byte-order mark at
// its start is dropped, and each line comes without its end, "\n", "\r\n"
// or a lone "\r" (old Macs' line end).
std::string_view WithoutByteOrderMark(std::string_view text);
std::string_view TakeLine(std::string_view& text);

// A phrases file: one line per phrase in the order of PhraseSlot; an empty
// line (or a missing one at the end) keeps the built-in phrase. Errors name
// the file and the line: "words.txt:3: ...".
ShowPhrases PhrasesOfFile(std::string_view text, std::string_view fileName);

}  // namespace runline
