// The window with a person's own show file: the exporter's pictures at the
// items' moments, → ← and the labels going to items, the file watched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/captions.h"
#include "app/phrases.h"
#include "app/show_file.h"
#include "support/command.h"
#include "window/form1.h"

namespace runline {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

class ShowFileWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named from the process id and the test's name, so parallel
    // runs and tests never share a show file; TearDown removes it with all it holds.
    dir_ = fs::temp_directory_path() / ("runline-window-show-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream opens with truncation and writes the bytes as given, so writing show.txt again
  // rewrites the same file at the same path rather than making a new one; the full path comes back
  // as a QString ready for OpenShowFile.
  QString Write(const std::string& text, const std::string& name = "show.txt") const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return QString::fromStdString((dir_ / name).string());
  }
  // The exporter's picture of the show file at `ms`.
  QImage Exported(const QString& show, std::int64_t ms) const {
    // Every call writes the same at.png, and QImage reads it at once, so each picture is taken
    // before the next export overwrites it.
    const fs::path png = dir_ / "at.png";
    const auto r = RunCommand(std::string(RUNLINE_EXPORT_BIN) + " --show " + show.toStdString() +
                              " --format png --at " + std::to_string(ms) + " -o " + png.string());
    EXPECT_EQ(r.status, 0);
    // Converted to RGB32 so pixel() gives the same layout whatever format the PNG was stored in.
    return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  }
  fs::path dir_;
};

// True only when the sizes match and every pixel's red, green and blue agree; the 0xFFFFFF mask
// drops the alpha byte, so pixels of one colour count as equal whatever their alpha.
bool SamePicture(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) return false;
    }
  }
  return true;
}

TEST_F(ShowFileWindow, ItemsPlayAsTheExporterSaysAndTheArrowsAndLabelsGoToThem) {
  // The comment line, the repeat in "3*2" and the bare "12" make three items, where item 1 plays
  // twice, as the moments below rely on.
  const QString path = Write("# a shop\n9 ОТКРЫТО\n3*2 Привет\n12\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(form.OpenShowFile(path));
  EXPECT_TRUE(form.showNote()->isVisible());
  EXPECT_TRUE(form.showNote()->text().endsWith("show.txt")) << form.showNote()->text().toStdString();
  const ShowFile& file = *form.player().UsedShowFile();
  // Moments come from the loaded show: item 1 starts after item 0's length, item 2 after item 1
  // has played twice; with lengths 4000 and 1500 ms, second is 4000 and third is 4000 + 3000 =
  // 7000.
  const std::int64_t second = file.items[0].run.lengthMs, third = second + 2 * file.items[1].run.lengthMs;

  // Starting the show puts it at item 0, so effect 9 is current and its label takes the highlight
  // colour as background.
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(form.CurrentEffect(), 9);
  EXPECT_EQ(form.StaticText[9]->palette().color(QPalette::Window), form.ColorOf(SysColor::clHighlight));
  EXPECT_TRUE(SamePicture(form.Image1->Picture(), Exported(path, 0)));
  // The arrow key goes to the focused button and jumps to the next item's start, which is checked
  // against the exporter at that moment.
  QTest::keyClick(form.Button2, Qt::Key_Right);
  EXPECT_EQ(form.player().CurrentItem(), 1);
  EXPECT_TRUE(SamePicture(form.Image1->Picture(), Exported(path, second)));
  QTest::keyClick(form.Button2, Qt::Key_Right);
  EXPECT_EQ(form.CurrentEffect(), 12);
  EXPECT_TRUE(SamePicture(form.Image1->Picture(), Exported(path, third)));
  // At the last item a further Right stays on item 2, so the single Left lands on item 1.
  QTest::keyClick(form.Button2, Qt::Key_Right);  // nothing past the last item
  QTest::keyClick(form.Button2, Qt::Key_Left);
  EXPECT_EQ(form.player().CurrentItem(), 1);

  // A label whose effect the show holds jumps to that effect's item, here item 0 for effect 9.
  QTest::mouseClick(form.StaticText[9], Qt::LeftButton);
  EXPECT_EQ(form.player().CurrentItem(), 0);
  EXPECT_TRUE(SamePicture(form.Image1->Picture(), Exported(path, 0)));
  // A label whose effect the show does not hold does nothing, and says why.
  QTest::mouseClick(form.StaticText[5], Qt::LeftButton);
  EXPECT_EQ(form.player().CurrentItem(), 0);
  // The tooltip is filled in later, so the test waits up to two seconds; label 3's tooltip ends in
  // " с", a length in seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.StaticText[5]->toolTip().isEmpty(); }, 2000));
  EXPECT_EQ(form.StaticText[5]->toolTip(), QString::fromUtf8("Эффект 5 · нет в этом показе"));
  EXPECT_TRUE(form.StaticText[3]->toolTip().endsWith(QString::fromUtf8(" с")));
}

// The labels of the effects the show does not hold look dimmed, the others
// as they were; the built-in show's words bring every label back.
TEST_F(ShowFileWindow, LabelsOfEffectsTheShowDoesNotHoldAreDimmed) {
  TForm1 form;
  form.show();
  const auto text = [&](int k) {
    return form.StaticText[static_cast<std::size_t>(k)]->palette().color(QPalette::WindowText);
  };
  // The dimmed colour must differ from the plain text colour, or every check below would pass
  // whatever a label looked like.
  const QColor dimmed = QColor::fromRgb(kAbsentLabelTextRgb), plain = form.ColorOf(SysColor::clWindowText);
  ASSERT_NE(dimmed, plain);
  ASSERT_TRUE(form.OpenShowFile(Write("9 ОТКРЫТО\n3*2 Привет\n12\n")));
  for (int k = 1; k <= kLabelCount; ++k) {
    // Only effects 3, 9 and 12 are in the file, so only their labels keep the plain colour.
    EXPECT_EQ(text(k), k == 3 || k == 9 || k == 12 ? plain : dimmed) << "label " << k;
  }
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  // The highlighted label's text takes the window colour, not plain or dimmed.
  EXPECT_EQ(text(9), form.ColorOf(SysColor::clWindow)) << "the effect under way is highlighted";
  EXPECT_EQ(text(5), dimmed);
  // Words instead of a show file leave no label dimmed.
  form.UseWords(PhrasesOfMessage("Привет"));
  for (int k = 1; k <= kLabelCount; ++k) EXPECT_NE(text(k), dimmed) << "label " << k;
}

// The path is watched, not the file first opened: deleted and made again,
// renamed over, edited in place, the newest text that reads plays; a FIFO
// put there is refused at once and the window goes on.
TEST_F(ShowFileWindow, ThePathIsWatchedWhateverIsDoneToTheFile) {
  const QString path = Write("9 ОТКРЫТО\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(form.OpenShowFile(path));
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  // The count is read anew on every poll, since each reload is looked up through the player.
  const auto items = [&] { return form.player().UsedShowFile()->items.size(); };
  const QString note = QString::fromUtf8("Показ из файла show.txt");

  // Deleting the file must make the note say it cannot be read; a new file at the same path must
  // then be taken, proving the path is watched.
  fs::remove(dir_ / "show.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.showNote()->text().contains("cannot read it"); }, 5000));
  Write("12\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentEffect() == 12; }, 5000)) << "deleted and made again";
  EXPECT_EQ(form.showNote()->text(), note);

  // Writing a new file and renaming it over show.txt puts a different file at the path; the count
  // reaching 2 shows that is seen too.
  Write("3 Привет\n14 Да\n", "show.txt.new");
  fs::rename(dir_ / "show.txt.new", dir_ / "show.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return items() == 2; }, 5000)) << "renamed over";
  Write("3 Привет\n14 Да\n12\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return items() == 3; }, 5000)) << "then edited in place";
  EXPECT_EQ(form.showNote()->text(), note);

  fs::remove(dir_ / "show.txt");
  // A FIFO at the path is refused without blocking on its open, and the three-item show goes on.
  ASSERT_EQ(::mkfifo((dir_ / "show.txt").c_str(), 0600), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.showNote()->text().contains("is a FIFO"); }, 5000))
      << form.showNote()->text().toStdString();
  EXPECT_EQ(items(), 3u) << "the show that read stays";
  fs::remove(dir_ / "show.txt");
  Write("9 ОТКРЫТО\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return items() == 1; }, 5000));
  EXPECT_EQ(form.showNote()->text(), note);
}

// Opened from the start, a FIFO is refused at once, with or without a window.
TEST_F(ShowFileWindow, AFifoIsRefusedWithoutWaiting) {
  const fs::path fifo = dir_ / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TForm1 form;
  // Refused at once, not after waiting for a writer; the binary runs under timeout 10, so a hang
  // would end with timeout's status rather than 2.
  EXPECT_FALSE(form.OpenShowFile(QString::fromStdString(fifo.string())));
  EXPECT_TRUE(form.showNote()->text().endsWith("fifo.txt: is a FIFO; give a show file"))
      << form.showNote()->text().toStdString();
  // The offscreen platform lets the binary run with no display, and 2>&1 brings its message into
  // r.out.
  const auto r = RunCommand("QT_QPA_PLATFORM=offscreen timeout 10 " + std::string(RUNLINE_WINDOW_BIN) +
                            " --show " + fifo.string() + " 2>&1");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out, "runline: " + fifo.string() + ": is a FIFO; give a show file\n");
}

TEST_F(ShowFileWindow, AChangedFileIsTakenAndOneThatNoLongerReadsKeepsTheShow) {
  const QString path = Write("9 ОТКРЫТО\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(form.OpenShowFile(path));
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  // The new text restarts the show from its first item, effect 12.
  Write("12\n14 Привет\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.player().UsedShowFile()->items.size() == 2; }, 5000));
  EXPECT_EQ(form.CurrentEffect(), 12) << "the show under way starts anew with the new file";

  // The third line gives words to effect 2, so the new file fails: the note names file and line in
  // the window's language and the old show stays.
  Write("12\n14 Привет\n2 слова\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.showNote()->text().contains("show.txt:3:"); }, 5000));
  EXPECT_TRUE(
      form.showNote()->text().startsWith(QString::fromUtf8("Изменённый показ не прочитан, идёт прежний: ")))
      << form.showNote()->text().toStdString();
  EXPECT_TRUE(form.showNote()->text().contains(QString::fromUtf8("show.txt:3: эффект 2 не показывает слов")))
      << form.showNote()->text().toStdString() << ": the reason in the window's language";
  EXPECT_EQ(form.player().UsedShowFile()->items.size(), 2u) << "the show that read stays";

  // A file that is refused from the start leaves the show as it was.
  EXPECT_FALSE(form.OpenShowFile(Write("20\n", "bad.txt")));
  EXPECT_TRUE(form.showNote()->text().contains(QString::fromUtf8("bad.txt:1: эффекта 20 нет")));
  EXPECT_EQ(form.player().UsedShowFile()->items.size(), 2u);
}

TEST_F(ShowFileWindow, TheCommandLineTakesAShowFileOrRefusesItWithStatus2) {
  const std::string runline = RUNLINE_WINDOW_BIN;
  const QString bad = Write("9 ok\n12 no\n", "bad.txt");
  const auto r =
      RunCommand("QT_QPA_PLATFORM=offscreen " + runline + " --show " + bad.toStdString() + " 2>&1");
  EXPECT_EQ(r.status, 2) << r.out;
  // The command line reports in English, with the line number and the effects that take words.
  EXPECT_EQ(r.out, "runline: " + bad.toStdString() +
                       ":2: effect 12 shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 "
                       "and 19)\n");
  // Words and a show file together are refused with status 2.
  const auto both = RunCommand("QT_QPA_PLATFORM=offscreen " + runline + " --text a --show " +
                               Write("9\n").toStdString() + " 2>&1");
  EXPECT_EQ(both.status, 2) << both.out;
}

}  // namespace
}  // namespace runline
