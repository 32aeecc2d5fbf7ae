// The show's words: the places of the show that say a phrase, the phrases
// in them, and the show's own phrases. A person's words replace them
// (app/phrases.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "matrix/cp1251.h"

namespace runline {

// The phrases in the order of the show, as a phrases file lists them.
enum class PhraseSlot : std::uint8_t {
  kRunningLine,      // effect 1
  kRising,           // effect 3
  kRunningIn,        // effect 9
  kFalling,          // effect 10
  kCompressed,       // effect 11
  kPrinting,         // effect 14
  kInversion,        // effect 15
  kUnfolding,        // effect 16, first
  kUnfoldingSecond,  // effect 16, second
  kHanging,          // effect 19
};
inline constexpr std::size_t kPhraseSlots = 10;
inline constexpr std::size_t kMessageMax = 16;

struct ShowPhrases {
  std::array<Phrase, kPhraseSlots> texts{};

  std::string_view operator[](PhraseSlot slot) const { return texts[static_cast<std::size_t>(slot)].view(); }
  friend bool operator==(const ShowPhrases& a, const ShowPhrases& b) {
    for (std::size_t i = 0; i < kPhraseSlots; ++i) {
      if (a.texts[i].view() != b.texts[i].view()) return false;
    }
    return true;
  }
};

// The show's own phrases.
const ShowPhrases& BuiltInPhrases();

}  // namespace runline
