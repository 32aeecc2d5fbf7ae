// The window's language. Its own texts are Qt's: tr() in English, their
// Russian in translations/runline_ru.ts, compiled by lrelease at build
// time; the messages of the core and the command line go through the
// catalogue (base/messages.h). Russian unless English is chosen.
#pragma once

#include <QString>
#include <optional>
#include <string_view>

#include "base/messages.h"

namespace runline {

// The language of the system the window runs on: English when the locale
// for messages (LC_ALL, LC_MESSAGES, LANG) is English, else Russian, as the
// sign's captions are.
Language SystemLanguage();

// Speaks `language` from now on: installs the translator of the window's
// texts (Russian), or takes it away (English). Before a window is made.
void UseLanguage(Language language);

// The language in use; Russian, with its translator, when none was chosen.
Language WindowLanguage();

// A message of the core as the window shows it, in its language.
QString Said(std::string_view message);

}  // namespace runline
