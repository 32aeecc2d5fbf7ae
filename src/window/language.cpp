#include "window/language.h"

#include <QCoreApplication>
#include <QTranslator>
#include <cstdlib>

namespace runline {
namespace {

std::optional<Language> chosen;
QTranslator* translator = nullptr;  // the application's child, once installed

}  // namespace

Language SystemLanguage() {
  return LanguageOfEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"))
      .value_or(Language::kRussian);
}

void UseLanguage(Language language) {
  chosen = language;
  if (language == Language::kEnglish) {
    if (translator) QCoreApplication::removeTranslator(translator);
    return;
  }
  if (!translator) {
    translator = new QTranslator(QCoreApplication::instance());
    // Built into the program by qt_add_translations (CMakeLists.txt).
    if (!translator->load(QStringLiteral(":/i18n/runline_ru.qm")))
      qWarning("runline: no Russian texts built in");
  }
  QCoreApplication::installTranslator(translator);
}

Language WindowLanguage() {
  if (!chosen) UseLanguage(Language::kRussian);
  return *chosen;
}

QString Said(std::string_view message) {
  const std::string said = Localized(message, WindowLanguage());
  return QString::fromStdString(said);
}

}  // namespace runline
