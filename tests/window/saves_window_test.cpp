// The sign's context menu: what the window saves is what runline-export
// writes for the same show, whether the sign has its own words, a person's
// or a show file; the menu opens on the sign, from the mouse or the Menu key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/phrases.h"
#include "support/command.h"
#include "window/form1.h"

namespace runline {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

class SavesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-window-saves-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // What the exporter writes with these options into `name`.
  std::string Exported(const std::string& options, const std::string& name) const {
    const fs::path out = dir_ / "exported" / name;
    fs::create_directories(out.parent_path());
    const auto r = RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + options + " -o " + out.string());
    EXPECT_EQ(r.status, 0) << options;
    return Read(out);
  }
  fs::path dir_;
};

TEST_F(SavesWindow, TheGifAndTheBoardsHeaderAreTheExportersForTheShowOnTheSign) {
  const fs::path showFile = dir_ / "shop.txt";
  std::ofstream(showFile) << "9 ОТКРЫТО\n16 \"Скидки\" \"до 30%\"\n3*2 Привет\n";
  const struct {
    const char* what;
    std::function<void(TForm1&)> set;
    std::string options;
    bool gif;  // the whole show's GIF takes a while: once is enough for its path
  } cases[] = {
      {"the built-in show", [](TForm1&) {}, "", false},
      {"a person's words", [](TForm1& f) { f.UseWords(PhrasesOfMessage("Привет")); }, "--text Привет", false},
      {"a show file",
       [&](TForm1& f) { ASSERT_TRUE(f.OpenShowFile(QString::fromStdString(showFile.string()))); },
       "--show " + showFile.string(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TForm1 form;
    c.set(form);
    form.Button2Click();  // a show under way changes nothing of what is saved
    const fs::path gif = dir_ / "saved.gif", header = dir_ / "runline_show.h";
    ASSERT_TRUE(form.SaveBoardHeader(QString::fromStdString(header.string())));
    EXPECT_TRUE(Read(header) == Exported(c.options + " --format packed", "runline_show.h"));
    if (!c.gif) continue;
    ASSERT_TRUE(form.SaveGif(QString::fromStdString(gif.string())));
    EXPECT_TRUE(Read(gif) == Exported(c.options + " --format gif", "show.gif"));
  }
}

TEST_F(SavesWindow, AFileThatCannotBeWrittenIsSaidAndNothingIsLeft) {
  TForm1 form;
  const fs::path missing = dir_ / "no-such-folder" / "runline_show.h";
  EXPECT_FALSE(form.SaveBoardHeader(QString::fromStdString(missing.string())));
  ASSERT_TRUE(form.saveError());
  EXPECT_TRUE(form.saveError()->text().contains("runline_show.h")) << form.saveError()->text().toStdString();
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(SavesWindow, TheMenuOpensOnTheSignFromTheMouseOrTheMenuKey) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QStringList captions;
  for (const QAction* a : form.signMenu()->actions()) captions << a->text();
  EXPECT_EQ(captions,
            QStringList({"Сохранить GIF…", "Сохранить для платы…", "Открыть показ…", "Записать на плату…"}));
  EXPECT_EQ(form.signMenu()->actions()[2]->shortcut(), QKeySequence(QKeySequence::Open));

  const auto opens = [&](QWidget* target, QContextMenuEvent::Reason reason, QPoint at) {
    QContextMenuEvent event(reason, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    const bool open = form.signMenu()->isVisible();
    form.signMenu()->hide();
    return open;
  };
  EXPECT_TRUE(opens(form.Image1, QContextMenuEvent::Mouse, {300, 20}));
  EXPECT_FALSE(opens(form.StaticText[3], QContextMenuEvent::Mouse, {5, 5}));
  EXPECT_TRUE(opens(form.Button2, QContextMenuEvent::Keyboard, {5, 5}));  // the Menu key, focus anywhere
}

}  // namespace
}  // namespace runline
