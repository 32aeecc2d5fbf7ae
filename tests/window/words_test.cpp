// The window with a person's own words: typed in its dialog or given on the
// command line, the show it plays is the exporter's show of the same words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <filesystem>

#include "app/moments.h"
#include "app/phrases.h"
#include "support/command.h"
#include "window/form1.h"

namespace runline {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

const std::string kMessage = "Ёлка 2026!";

// The exporter's picture of the sign at `ms` with these words.
QImage ExportedPicture(std::int64_t ms) {
  const fs::path png = fs::temp_directory_path() / ("runline-words-" + std::to_string(getpid()) + ".png");
  const auto r = RunCommand(std::string(RUNLINE_EXPORT_BIN) + " --text '" + kMessage +
                            "' --format png --at " + std::to_string(ms) + " -o " + png.string());
  EXPECT_EQ(r.status, 0);
  QImage image(QString::fromStdString(png.string()));
  fs::remove(png);
  return image.convertToFormat(QImage::Format_RGB32);
}

int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  }
  return n;
}

TEST(Words, TheDialogRefusesWhatTheSignCannotDrawAndStartsTheShowWithTheWords) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::keyClick(form.Button2, Qt::Key_T);
  ASSERT_NE(form.wordsDialog(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.wordsDialog()->isVisible(); }, 2000));
  QLineEdit* field = form.wordsDialog()->Field();
  field->insert(QString::fromUtf8("Ёлка"));
  field->insert(QString::fromUtf8("€"));  // as typing it would
  EXPECT_EQ(field->text(), QString::fromUtf8("Ёлка")) << "the euro sign is refused as typed";
  QTest::keyClicks(field, "\t");
  EXPECT_FALSE(form.wordsDialog()->Reason()->text().isEmpty()) << "and the reason is shown";
  field->setText(QString::fromUtf8(kMessage.c_str()));
  EXPECT_TRUE(form.wordsDialog()->ShowButton()->isEnabled());
  form.wordsDialog()->ShowButton()->click();
  EXPECT_EQ(form.player().Phrases(), PhrasesOfMessage(kMessage));
  EXPECT_EQ(form.state().Step, 1) << "the show starts with the words";
  EXPECT_NE(form.StaticText[1]->toolTip(), QString("Эффект 1 · 3,5 с")) << "effect 1's length follows them";
}

TEST(Words, TheWindowShowsTheExportersPicturesOfTheSameWords) {
  TForm1 form;
  form.UseWords(PhrasesOfMessage(kMessage));
  const ShowPhrases& words = form.player().Phrases();
  // Into the running line, the rising phrase, the printing, the unfolding
  // and the hanging phrase: each shows the words.
  for (const auto& [effect, into] : {std::pair{1, 600}, {3, 1500}, {14, 1500}, {16, 2100}, {19, 100}}) {
    const std::int64_t ms = SpanOfEffect(effect, &words).startMs + into;
    form.PlayFrom(SnapshotAt(ms, &words));
    EXPECT_EQ(DifferingPixels(form.Image1->Picture(), ExportedPicture(ms)), 0) << "effect " << effect;
  }
  QTest::mouseClick(form.StaticText[19], Qt::LeftButton);
  EXPECT_EQ(form.state().CurrentText, words[PhraseSlot::kHanging]) << "a label plays the show of these words";
}

TEST(Words, TheCommandLineRefusesBadWordsWithStatus2AndNoWindow) {
  const std::string runline = RUNLINE_WINDOW_BIN;
  for (const std::string& args :
       {std::string("--text ''"), std::string("--text 'a€'"), std::string("--text 'seventeen letters'"),
        std::string("--phrases /nonexistent"), std::string("--text")}) {
    const auto r = RunCommand("QT_QPA_PLATFORM=offscreen " + runline + " " + args + " 2>&1");
    EXPECT_EQ(r.status, 2) << args << ": " << r.out;
    EXPECT_EQ(r.out.rfind("runline: ", 0), 0u) << args << ": " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << args << ": " << r.out;
  }
}

// What the table does not list is refused before a window could open: with no
// display at all, the answer is status 2, not "no display".
TEST(Words, TheCommandLineRefusesWhatItDoesNotKnowBeforeAnyWindow) {
  const std::string runline = RUNLINE_WINDOW_BIN;
  for (const std::string& args : {std::string("--shwo x"), std::string("myshop.txt"),
                                  std::string("--send artnet://127.0.0.1 --matrx 32x8"),
                                  std::string("--matrix 32x8"), std::string("--help --bogus")}) {
    const auto r =
        RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + runline + " " + args + " 2>&1");
    EXPECT_EQ(r.status, 2) << args << ": " << r.out;
    EXPECT_EQ(r.out.rfind("runline: ", 0), 0u) << args << ": " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << args << ": " << r.out;
  }
  // Qt's own options still go to Qt: what is wrong here is ours alone.
  for (const std::string& args : {std::string("-platform offscreen --text"),
                                  std::string("-style=fusion -reverse -platform offscreen --shwo x")}) {
    const auto r =
        RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + runline + " " + args + " 2>&1");
    EXPECT_EQ(r.status, 2) << args << ": " << r.out;
    EXPECT_EQ(r.out.find("-platform"), std::string::npos) << args << ": " << r.out;
    EXPECT_EQ(r.out.find("-style"), std::string::npos) << args << ": " << r.out;
  }
  // And Qt reads them: a platform it does not have is Qt's refusal, naming it.
  const auto qt = RunCommand("env -u QT_QPA_PLATFORM " + runline + " -platform nosuchplatform 2>&1");
  EXPECT_NE(qt.status, 0) << qt.out;
  EXPECT_NE(qt.out.find("\"nosuchplatform\""), std::string::npos) << qt.out;
  const auto help = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + runline + " --help");
  EXPECT_EQ(help.status, 0) << "the help needs no display";
  EXPECT_NE(help.out.find("--universe-size"), std::string::npos);
}

}  // namespace
}  // namespace runline
