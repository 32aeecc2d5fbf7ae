// The window in its two languages: Russian by default, English with
// --lang en; its own texts from Qt's translation, the core's messages from
// the catalogue, the show's captions and labels the same in both.
#include "window/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/captions.h"
#include "app/moments.h"
#include "cli/options.h"
#include "window/form1.h"

namespace runline {
namespace {

namespace fs = std::filesystem;

struct Texts {
  QString menu;        // the sign's menu, one line each
  QString refused;     // the note of a show file refused
  QString wordsTitle;  // the words dialog
  QString wordsRefusal;
  QString tip;  // label 5's tooltip
  QString title;
  QString label;  // label 7's caption
};

// What a person reads in a new window in `language`.
Texts TextsIn(Language language) {
  UseLanguage(language);
  const fs::path bad = fs::temp_directory_path() / ("runline-lang-" + std::to_string(getpid()) + ".txt");
  std::ofstream(bad) << "9 ОТКРЫТО\n12 ЗАКРЫТО\n";
  TForm1 form;
  form.show();
  Texts t;
  for (const QAction* a : form.signMenu()->actions()) t.menu += a->text() + "\n";
  EXPECT_FALSE(form.OpenShowFile(QString::fromStdString(bad.string())));
  fs::remove(bad);
  t.refused = form.showNote()->text();
  form.AskForWords();
  t.wordsTitle = form.wordsDialog()->windowTitle();
  QTest::keyClicks(form.wordsDialog()->Field(), "SEVENTEEN LETTERS");
  t.wordsRefusal = form.wordsDialog()->Reason()->text();
  form.wordsDialog()->reject();
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.StaticText[5]->toolTip().isEmpty(); }, 5000));
  t.tip = form.StaticText[5]->toolTip();
  form.TogglePause();
  t.title = form.windowTitle();
  t.label = form.StaticText[7]->text();
  return t;
}

TEST(WindowLanguage, RussianByDefaultEnglishWhenChosenTheShowsCaptionsInBoth) {
  const Texts ru = TextsIn(Language::kRussian);
  const Texts en = TextsIn(Language::kEnglish);
  UseLanguage(Language::kRussian);  // as the other tests expect

  EXPECT_EQ(ru.menu,
            QString::fromUtf8("Сохранить GIF…\nСохранить для платы…\nОткрыть показ…\nЗаписать на плату…\n"));
  EXPECT_EQ(en.menu, "Save GIF…\nSave for the board…\nOpen a show…\nWrite to the board…\n");

  EXPECT_TRUE(ru.refused.startsWith(QString::fromUtf8("Показ не открыт: "))) << ru.refused.toStdString();
  EXPECT_TRUE(ru.refused.endsWith(QString::fromUtf8(
      ":2: эффект 12 не показывает слов (эффекты со словами: 1, 3, 9, 10, 11, 14, 15, 16 и 19)")))
      << ru.refused.toStdString();
  EXPECT_TRUE(en.refused.startsWith("Show not opened: ")) << en.refused.toStdString();
  EXPECT_TRUE(en.refused.endsWith(
      ":2: effect 12 shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 and 19)"))
      << en.refused.toStdString();

  EXPECT_EQ(ru.wordsTitle, QString::fromUtf8("Свои слова"));
  EXPECT_EQ(en.wordsTitle, "Your own words");
  EXPECT_EQ(ru.wordsRefusal, QString::fromUtf8("знаков в сообщении: 17; на табло помещается не больше 16"));
  EXPECT_EQ(en.wordsRefusal, "the message has 17 characters; the sign holds at most 16");

  EXPECT_EQ(ru.tip, QString::fromStdString(EffectTip(5)));
  EXPECT_TRUE(en.tip.startsWith("Effect 5 · ") && en.tip.endsWith(" s")) << en.tip.toStdString();
  EXPECT_EQ(en.tip.mid(11, en.tip.size() - 13), ru.tip.mid(11, ru.tip.size() - 13).replace(',', '.'));
  EXPECT_EQ(ru.title, QString::fromUtf8(kCaption) + QString::fromUtf8(" — пауза"));
  EXPECT_EQ(en.title, QString::fromUtf8(kCaption) + " — paused");
  EXPECT_EQ(ru.label, QString::fromUtf8(kLabelCaptions[7].data()));
  EXPECT_EQ(en.label, ru.label);
}

// The words dialog's prompt is the page's too: the window's Russian of it
// is the page's text.
TEST(WindowLanguage, TheWordsPromptIsThePagesInRussian) {
  UseLanguage(Language::kRussian);
  TForm1 form;
  form.AskForWords();
  const QList<QLabel*> labels = form.wordsDialog()->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(), QString::fromUtf8(kWordsPrompt.data(), kWordsPrompt.size()));
  form.wordsDialog()->reject();
}

TEST(WindowLanguage, LangChoosesItAndIsRefusedOtherwise) {
  EXPECT_EQ(ParseWindowArgs({"--lang", "en"}).language, Language::kEnglish);
  EXPECT_EQ(ParseWindowArgs({"--lang=ru"}).language, Language::kRussian);
  EXPECT_EQ(ParseWindowArgs({}).language, std::nullopt);
  EXPECT_THROW(ParseWindowArgs({"--lang", "de"}), UsageError);
}

}  // namespace
}  // namespace runline
