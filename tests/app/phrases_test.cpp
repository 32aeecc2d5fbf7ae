// A person's own words through the show: where the message stands in each
// phrase, what is refused and why, and that every effect from the second on
// keeps its timing whatever the message.
#include "app/phrases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/moments.h"
#include "app/virtual_clock.h"

namespace runline {
namespace {

// Copies a phrase into a std::string so that EXPECT_EQ compares and prints it next to plain byte
// strings.
std::string Bytes(std::string_view v) { return std::string(v); }

// The message's Windows-1251 bytes, centred in 16 slots and padded to `length`.
std::string Centred(const std::string& bytes, std::size_t length) {
  // Leading spaces are half the slots left free out of 16, rounded down, so "abc" gets (16 - 3) /
  // 2 = 6 and one character gets 7. An odd gap leaves the extra space on the right, and bytes
  // longer than 16 must not be passed.
  std::string out((16 - bytes.size()) / 2, ' ');
  out += bytes;
  // Pads on the right up to the phrase's length, for example 18 for a slot whose built-in phrase
  // is 18 long.
  out.resize(length, ' ');
  return out;
}

struct PlacementCase {
  const char* name;
  const char* utf8;
  std::string bytes;  // what the sign draws
  std::size_t start;  // 0-based slot of its first character
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, EveryPhraseHoldsTheMessageCentredAtTheBuiltInLength) {
  const PlacementCase& c = GetParam();
  const ShowPhrases p = PhrasesOfMessage(c.utf8);
  const ShowPhrases& builtIn = BuiltInPhrases();
  // The first phrase is not centred: it is the message followed by a single space, whatever the
  // message's length.
  EXPECT_EQ(Bytes(p[PhraseSlot::kRunningLine]), c.bytes + " ") << "effect 1: the message and one space";
  // Index 0 is the running line checked above, and every later slot is centred at its built-in
  // length.
  for (std::size_t i = 1; i < kPhraseSlots; ++i) {
    const auto slot = static_cast<PhraseSlot>(i);
    SCOPED_TRACE(::testing::Message() << "phrase " << i);
    // Each phrase keeps its built-in length, so putting the message in changes no later effect's
    // timing.
    EXPECT_EQ(p[slot].size(), builtIn[slot].size());
    EXPECT_EQ(p[slot].find_first_not_of(' '), c.start);
    EXPECT_EQ(Bytes(p[slot]), Centred(c.bytes, builtIn[slot].size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Placement,
    ::testing::Values(PlacementCase{"OneCharacter", "A", "A", 7},
                      PlacementCase{"TwoCyrillic", "Да", "\xC4\xE0", 7},
                      PlacementCase{"OddLatinSmall", "abc", "abc", 6},
                      PlacementCase{"IoDrawnAsIe", "Ёлка ёж", "\xC5\xEB\xEA\xE0 \xE5\xE6", 4},
                      PlacementCase{"SixteenFillTheSign", "0123456789ABCDEF", "0123456789ABCDEF", 0},
                      PlacementCase{"FifteenLeanLeft", "Привет, мир! 123",
                                    "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! 123", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string utf8;
  const char* says;  // a part of the message
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// A refused message must throw MessageError whose text holds the expected part on a single line;
// returning normally fails the case.
TEST_P(Refusal, NamesTheCharacterAndItsPlaceOrTheLimit) {
  const RefusalCase& c = GetParam();
  try {
    PhrasesOfMessage(c.utf8);
    FAIL() << "accepted";
  } catch (const MessageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
  }
}

// Covers the length limits, control characters, characters with no place on the sign, and broken
// UTF-8. Positions count characters, not bytes, as the four-byte character that is character 4
// after "ok " shows.
INSTANTIATE_TEST_SUITE_P(
    Messages, Refusal,
    ::testing::Values(RefusalCase{"Empty", "", "1 to 16 characters"},
                      RefusalCase{"Seventeen", "Семнадцать букв!!", "at most 16"},
                      RefusalCase{"Tab", "a\tb", "character 2 of the message, U+0009"},
                      RefusalCase{"Emoji", "ok \xF0\x9F\x98\x80",
                                  "character 4 of the message, \"\xF0\x9F\x98\x80\" (U+1F600)"},
                      RefusalCase{"UUmlaut", "\xC3\xBC", "character 1 of the message, \"\xC3\xBC\" (U+00FC)"},
                      RefusalCase{"Euro", "5 \xE2\x82\xAC",
                                  "character 3 of the message, \"\xE2\x82\xAC\" (U+20AC)"},
                      RefusalCase{"CutUtf8", "ab\xD0", "character 3 of the message is not valid UTF-8"},
                      RefusalCase{"Overlong", "\xC0\xAF", "not valid UTF-8"},
                      RefusalCase{"Delete", "a\x7F", "U+007F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhrasesFile, LinesReplaceTheirPhrasesInShowOrderAndErrorsNameFileAndLine) {
  const ShowPhrases p = PhrasesOfFile("\xEF\xBB\xBFHello\r\n\nUp\n\n\n\n\n\nSecond\n", "words.txt");
  const ShowPhrases& builtIn = BuiltInPhrases();
  EXPECT_EQ(Bytes(p[PhraseSlot::kRunningLine]), "Hello ");
  EXPECT_EQ(p[PhraseSlot::kRising], builtIn[PhraseSlot::kRising]) << "an empty line keeps the phrase";
  EXPECT_EQ(Bytes(p[PhraseSlot::kRunningIn]), Centred("Up", 18));
  EXPECT_EQ(Bytes(p[PhraseSlot::kUnfoldingSecond]), Centred("Second", 16));
  EXPECT_EQ(p[PhraseSlot::kUnfolding], builtIn[PhraseSlot::kUnfolding]);
  EXPECT_EQ(p[PhraseSlot::kHanging], builtIn[PhraseSlot::kHanging]) << "a missing last line keeps it too";
  EXPECT_EQ(PhrasesOfFile("Hello\r\rUp\r\r\r\r\r\rSecond\r", "words.txt"), p)
      << "old Macs' line ends, CR alone, are line ends too";

  struct Bad {
    std::string text;
    const char* says;
  };
  for (const Bad& bad : {Bad{"ok\n\nnaïve\n", "words.txt:3: character 3 of the message"},
                         Bad{"ok\nthis line is far too long\n", "words.txt:2: the message has 25 characters"},
                         Bad{"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", "words.txt:11: one line too many"}}) {
    try {
      PhrasesOfFile(bad.text, "words.txt");
      ADD_FAILURE() << "accepted: " << bad.text;
    } catch (const MessageError& e) {
      EXPECT_NE(std::string(e.what()).find(bad.says), std::string::npos) << e.what();
    }
  }
  // An empty eleventh line is accepted, unlike the non-empty one above.
  EXPECT_NO_THROW(PhrasesOfFile("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n\n", "words.txt"))
      << "a blank line at the end";
}

// Ticks of each effect in a show played with these words: label k lights at
// the start of effect k, so a tick counts for the label lit last.
std::vector<int> TicksPerEffect(const ShowPhrases* phrases) {
  // Indexed by label, so slot 0 stays 0 and ticks[k] counts the ticks of effect k.
  std::vector<int> ticks(kLabelCount + 1, 0);
  PlayOptions options;
  options.phrases = phrases;
  // Ticks before any label reads as lit are counted for effect 1.
  int current = 1;
  PlayShow(options, [&](const TickRecord& r) {
    // Scans from the highest label down, so the first set bit is the highest label lit; bit k
    // stands for label k.
    for (int k = kLabelCount; k >= 1; --k) {
      if (r.labels >> k & 1u) {
        // max keeps current from moving back when the highest lit label falls below it.
        current = std::max(current, k);
        break;
      }
    }
    ++ticks[static_cast<std::size_t>(current)];
  });
  return ticks;
}

// Seeds 1..N (RUNLINE_MESSAGE_SEEDS, default 12); RUNLINE_MESSAGE_SEED=s replays seed s alone.
TEST(OwnWords, EveryEffectFromTheSecondKeepsItsTicksAndEffectOneFollowsTheLength) {
  const std::vector<int> builtIn = TicksPerEffect(nullptr);
  const std::string alphabet = "ABCxyz019 !?АБВЖЯабвжяЁё";
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < alphabet.size();) {
    // ASCII bytes are one character each, and every other character in this alphabet is Cyrillic,
    // two bytes in UTF-8, so a lead byte of 0x80 or above takes two.
    const std::size_t n = static_cast<unsigned char>(alphabet[i]) < 0x80 ? 1 : 2;
    characters.push_back(alphabet.substr(i, n));
    i += n;
  }
  const char* one = std::getenv("RUNLINE_MESSAGE_SEED");
  const char* count = std::getenv("RUNLINE_MESSAGE_SEEDS");
  const int first = one ? std::atoi(one) : 1;
  const int last = one ? first : (count ? std::atoi(count) : 12);
  for (int seed = first; seed <= last; ++seed) {
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    // Messages run from 1 to 16 characters, all from the alphabet, so every one must be accepted.
    const int n = std::uniform_int_distribution<int>(1, 16)(random);
    std::string message;
    for (int i = 0; i < n; ++i) {
      message += characters[std::uniform_int_distribution<std::size_t>(0, characters.size() - 1)(random)];
    }
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (RUNLINE_MESSAGE_SEED=" << seed
                                      << "), message \"" << message << "\"");
    const ShowPhrases phrases = PhrasesOfMessage(message);
    const std::vector<int> ticks = TicksPerEffect(&phrases);
    for (int k = 2; k <= kLabelCount; ++k)
      EXPECT_EQ(ticks[static_cast<std::size_t>(k)], builtIn[static_cast<std::size_t>(k)]) << "effect " << k;
    // One column a tick, six a character, n + 1 characters: the same rule
    // that gives the built-in line's 30 characters its ticks.
    EXPECT_EQ(ticks[1] - (n + 1) * 6, builtIn[1] - 30 * 6);
    EXPECT_EQ(SpanOfEffect(19, &phrases).LengthMs(), SpanOfEffect(19).LengthMs());
    // Effect 2 starts earlier by six 20 ms ticks for each character short of 30; a 5-character
    // message gives (6 - 30) * 6 * 20 = -2880 ms.
    EXPECT_EQ(SpanOfEffect(2, &phrases).startMs - SpanOfEffect(2).startMs, (n + 1 - 30) * 6 * 20);
  }
}

TEST(OwnWords, TheBuiltInPhrasesAreTheShowsOwn) {
  const ShowPhrases& p = BuiltInPhrases();
  // This 30 is the built-in running line the OwnWords timing rule compares against; the other
  // sizes are the widths custom phrases are centred in.
  EXPECT_EQ(p[PhraseSlot::kRunningLine].size(), 30u);
  EXPECT_EQ(p[PhraseSlot::kRunningIn].size(), 18u);
  for (PhraseSlot slot : {PhraseSlot::kRising, PhraseSlot::kFalling, PhraseSlot::kCompressed})
    EXPECT_EQ(p[slot].size(), 17u);
  for (PhraseSlot slot : {PhraseSlot::kPrinting, PhraseSlot::kInversion, PhraseSlot::kUnfolding,
                          PhraseSlot::kUnfoldingSecond, PhraseSlot::kHanging}) {
    EXPECT_EQ(p[slot].size(), 16u);
  }
}

}  // namespace
}  // namespace runline
