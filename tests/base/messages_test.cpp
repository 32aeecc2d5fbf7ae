// The catalogue of messages: the interface's language chosen from a name or
// the environment, and a message put in Russian whole, after its place, with
// its parts, or left in English when the catalogue does not know it.
#include "base/messages.h"

#include <gtest/gtest.h>

#include "app/captions.h"

namespace runline {
namespace {

TEST(InterfaceLanguage, RussianKeepsThePlaceAndTranslatesTheReasonAndItsParts) {
  struct Case {
    const char* english;
    const char* russian;
  };
  const Case cases[] = {
      {"the message has 21 characters; the sign holds at most 16",
       "знаков в сообщении: 21; на табло помещается не больше 16"},
      {"myshop.txt:6: effect 12 shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 and "
       "19)",
       "myshop.txt:6: эффект 12 не показывает слов (эффекты со словами: 1, 3, 9, 10, 11, 14, 15, 16 и 19)"},
      {"f.txt:1: the second message: the message is empty: give 1 to 16 characters",
       "f.txt:1: второе сообщение: сообщение пустое: дайте 1–16 знаков"},
      {"--scale: '-0' is not a whole number from 1 to 16", "--scale: '-0' — не целое число от 1 до 16"},
      {"--show: x.txt: cannot read it: No such file or directory",
       "--show: x.txt: не прочитать: нет такого файла или папки"},
      {"--show: shop.txt: is a FIFO; give a show file", "--show: shop.txt: это FIFO; дайте файл показа"},
      {"serial:///dev/ttyUSB0: 12 of 400 frames not sent: Input/output error",
       "serial:///dev/ttyUSB0: не отправлено кадров: 12 из 400: ошибка ввода-вывода"},
      {"ddp://127.0.0.1:4048: the network is down: Network is unreachable",
       "ddp://127.0.0.1:4048: сеть не работает: сеть недоступна"},
      // What a person wrote stays as written, words of the catalogue or not.
      {"f.txt:2: 'from 1 to 2' is not an effect: an item starts with an effect from 1 to 19",
       "f.txt:2: 'from 1 to 2' — не эффект: пункт начинается с эффекта от 1 до 19"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Localized(c.english, Language::kRussian), c.russian);
    EXPECT_EQ(Localized(c.english, Language::kEnglish), c.english);
  }
  // The interface's own texts, composed in Russian, have their English.
  EXPECT_EQ(Localized("Эффект 7 · 5,4 с", Language::kEnglish), "Effect 7 · 5.4 s");
  EXPECT_EQ(Localized("Эффект 12 · нет в этом показе", Language::kEnglish), "Effect 12 · not in this show");
  EXPECT_EQ(Localized("Эффект 7 · 5,4 с", Language::kRussian), "Эффект 7 · 5,4 с");
}

// The page's own texts, written into it in Russian, speak English by the
// catalogue: a text changed in app/captions.h without its English fails.
TEST(InterfaceLanguage, ThePagesOwnTextsHaveTheirEnglishAndTheShowsCaptionsNone) {
  for (const std::string_view text :
       {kWordsPrompt, kWordsShowButton,   kEditorTitle, kEditorItems,    kEditorItem,    kEditorEffect,
        kEditorWords, kEditorSecondWords, kEditorCount, kEditorUp,       kEditorDown,    kEditorRemove,
        kEditorAdd,   kEditorOpen,        kEditorSave,  kDownloadsTitle, kDownloadBoard, kDownloadMaking,
        kSaveCancel,  kDownloadCancelled, kSaveFailed,  kBoardNote,      kBoardLinkEnd,  kUsbTitle,
        kUsbConnect,  kUsbDisconnect,     kUsbNote,     kUsbConnected,   kUsbLost,       kUsbUnavailable}) {
    const std::string english = Localized(text, Language::kEnglish);
    // Cyrillic's UTF-8 starts with 0xD0 or 0xD1.
    EXPECT_EQ(english.find_first_of("\xD0\xD1"), std::string::npos) << text << " -> " << english;
  }
  for (std::size_t k = 1; k < kLabelCaptions.size(); ++k)
    EXPECT_EQ(Localized(kLabelCaptions[k], Language::kEnglish), kLabelCaptions[k]);
  for (const std::string_view text : {kCaption, kStartCaption})
    EXPECT_EQ(Localized(text, Language::kEnglish), text);
}

TEST(InterfaceLanguage, AnUnknownMessageStaysInEnglish) {
  for (const char* unknown : {"something new went wrong", "f.txt:3: something new", "1 to 19", ""}) {
    EXPECT_EQ(Translated(unknown, Language::kRussian), std::nullopt) << unknown;
    EXPECT_EQ(Localized(unknown, Language::kRussian), unknown);
  }
}

TEST(InterfaceLanguage, TheLanguageComesFromItsNameOrTheLocaleInPosixOrder) {
  EXPECT_EQ(LanguageNamed("ru"), Language::kRussian);
  EXPECT_EQ(LanguageNamed("en"), Language::kEnglish);
  EXPECT_EQ(LanguageNamed("de"), std::nullopt);
  EXPECT_EQ(LanguageNamed("EN"), std::nullopt) << "--lang takes the names as written";
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    std::optional<Language> says;
  };
  const Case cases[] = {
      {nullptr, nullptr, "ru_RU.UTF-8", Language::kRussian},
      {nullptr, nullptr, "en_GB.UTF-8", Language::kEnglish},
      {nullptr, "ru_RU", "en_US.UTF-8", Language::kRussian},
      {"en_US.UTF-8", "ru_RU", "ru_RU", Language::kEnglish},
      {"", "", "ru", Language::kRussian},
      {"C", nullptr, "ru_RU.UTF-8", std::nullopt},
      {nullptr, nullptr, "RU_ru.koi8r@x", Language::kRussian},
      {nullptr, nullptr, "de_DE.UTF-8", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageOfEnvironment(c.all, c.messages, c.lang), c.says)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace runline
