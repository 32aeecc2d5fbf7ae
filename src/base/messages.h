// The messages a person reads, in the interface's language. Every room
// composes its messages in English ("myshop.txt:6: effect 12 shows no
// words (...)"); the hosts put them in the person's language where they show
// them (the window's notes and dialogs, the page, the command line's
// errors), through one catalogue of messages in both languages. A message
// the catalogue does not know stays as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runline {

enum class Language { kRussian, kEnglish };

// "ru" or "en", as --lang and the page's ?lang= take them.
std::optional<Language> LanguageNamed(std::string_view name);

// The language of a locale's name ("ru_RU.UTF-8", "en_GB", "ru"); nothing
// for the others ("C", "POSIX", "de_DE").
std::optional<Language> LanguageOfLocale(std::string_view locale);

// The language the environment names for messages, in POSIX's order: LC_ALL,
// then LC_MESSAGES, then LANG, the first one set and not empty deciding
// (null: not set). Whether the locale is installed does not matter.
std::optional<Language> LanguageOfEnvironment(const char* lcAll, const char* lcMessages, const char* lang);

// The message in `language`, through one catalogue of messages each with its
// English and its Russian: the rooms compose their messages in English, the
// interface's own texts (a label's tooltip, the pause, the page's texts) are
// in Russian. The catalogue knows a message whole ("the message is empty:
// ..."), or after a place and a colon ("myshop.txt:6: ...", "--text: ..."),
// and the parts it holds (a reason inside a reason) too; what a person wrote,
// in quotes, stays as written. Nothing when the catalogue does not know it.
std::optional<std::string> Translated(std::string_view message, Language language);

// The message in `language` when the catalogue knows it, else as it is.
std::string Localized(std::string_view message, Language language);

}  // namespace runline
