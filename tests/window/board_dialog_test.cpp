// "Записать на плату…" offscreen: the ports it lists, its settings, and a
// write to a simulated Uno (support/board_sim.c) on its worker thread,
// cancelled and then written again.
#include "window/board_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/board_image.h"
#include "board/player_images.h"
#include "encode/packed.h"
#include "encode/saves.h"
#include "support/board_sim_run.h"
#include "window/form1.h"
#include "window/language.h"
#include "window/serial_ports.h"

namespace runline {
namespace {

namespace fs = std::filesystem;

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

class BoardDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline_board_dialog_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string BuiltInShow() { return EncodePacked(FirmwareSource(ShowStream(ShowRequest{}))); }
  fs::path dir_;
};

// A /sys/class/tty of the test's own: a USB adapter, a board's own USB, an
// old PC port with no UART behind it, and a virtual console.
TEST_F(BoardDialogTest, ListsThePortsOnADeviceWithTheirUsbNames) {
  const fs::path sys = dir_ / "sys", tty = sys / "class" / "tty", usb = sys / "devices" / "usb1" / "1-1";
  auto port = [&](const std::string& name, const fs::path& device, const std::string& subsystem) {
    fs::create_directories(device / name);
    fs::create_directories(sys / "bus" / subsystem);
    fs::create_directory_symlink(sys / "bus" / subsystem, device / "subsystem");
    fs::create_directories(tty / name);
    fs::create_directory_symlink(device, tty / name / "device");
  };
  port("ttyUSB0", usb / "1-1:1.0" / "ttyUSB0", "usb-serial");
  std::ofstream(usb / "product") << "USB2.0-Serial\n";
  const fs::path acm = sys / "devices" / "usb2" / "2-1";
  port("ttyACM0", acm / "2-1:1.0", "usb");
  std::ofstream(acm / "product") << "Arduino Uno\n";
  port("ttyS0", sys / "devices" / "platform" / "serial8250", "platform");
  fs::create_directories(tty / "tty1");  // virtual: no device

  const std::vector<SerialPortInfo> ports = SerialPortsPresent(tty.string(), "/dev");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].path, "/dev/ttyACM0");
  EXPECT_EQ(ports[0].product, "Arduino Uno");
  EXPECT_EQ(ports[1].path, "/dev/ttyUSB0");
  EXPECT_EQ(ports[1].product, "USB2.0-Serial");
}

TEST_F(BoardDialogTest, OffersEveryBoardAndSettingAndTheSignsMenuOpensIt) {
  BoardDialog dialog(nullptr, BuiltInShow());
  EXPECT_EQ(dialog.BoardBox()->count(), static_cast<int>(board::Boards().size()));
  EXPECT_EQ(dialog.ModuleBox()->count(), static_cast<int>(board::ModulePresets().size()));
  EXPECT_TRUE(dialog.PortBox()->isEditable()) << "a port the list lacks can be typed";
  EXPECT_EQ(dialog.PatternButton()->text(), Text("Проверочный узор"));
  dialog.BoardBox()->setCurrentIndex(dialog.BoardBox()->findData("mega"));
  dialog.ModuleBox()->setCurrentText("icstation");
  dialog.ModulesBox()->setValue(8);
  dialog.EntryBox()->setCurrentIndex(0);
  dialog.IntensityBox()->setValue(11);
  EXPECT_EQ(dialog.ChosenBoard().name, "mega");
  const board::SignSettings s = dialog.Settings();
  EXPECT_EQ(s.module, "icstation");
  EXPECT_TRUE(s.reverseColumns && s.reverseRows);
  EXPECT_EQ(s.modules, 8);
  EXPECT_EQ(s.entry, board::Entry::kLeft);
  EXPECT_EQ(s.window, board::Window::kCentre);
  EXPECT_EQ(s.intensity, 11);
  // No port: said in the dialog, nothing started.
  dialog.PortBox()->setEditText("");
  dialog.Start(false);
  EXPECT_FALSE(dialog.Writing());
  EXPECT_EQ(dialog.Result()->text(), Text("Выберите порт платы или введите путь к нему."));

  TForm1 form;
  bool listed = false;
  for (QAction* a : form.signMenu()->actions()) listed |= a->text() == Text("Записать на плату…");
  EXPECT_TRUE(listed);
  form.AskToWriteBoard();
  ASSERT_TRUE(form.boardDialog());
  EXPECT_TRUE(form.boardDialog()->isVisible());
}

// Russian by default, English when chosen: its own texts and a failure of
// the core's, through the catalogue.
TEST_F(BoardDialogTest, SpeaksTheWindowsLanguage) {
  struct Seen {
    QString title, label, failure;
  };
  auto seen = [&](Language language) {
    UseLanguage(language);
    BoardDialog dialog(nullptr, std::string(1 << 20, '\0'));  // a show no board holds
    dialog.PortBox()->setEditText("/nonexistent/ttyUSB9");
    dialog.Start(false);
    const auto* form = dialog.findChild<QFormLayout*>();
    const auto* label = qobject_cast<QLabel*>(form->labelForField(dialog.PortBox()));
    return Seen{dialog.windowTitle(), label ? label->text() : QString(), dialog.Result()->text()};
  };
  const Seen en = seen(Language::kEnglish);
  const Seen ru = seen(Language::kRussian);
  EXPECT_EQ(ru.title, Text("Записать на плату"));
  EXPECT_EQ(ru.label, Text("Порт:"));
  EXPECT_EQ(en.title, "Write to the board");
  EXPECT_EQ(en.label, "Port:");
  EXPECT_TRUE(en.failure.startsWith("Not written: ")) << en.failure.toStdString();
  EXPECT_TRUE(ru.failure.startsWith(Text("Не записано: "))) << ru.failure.toStdString();
  EXPECT_FALSE(ru.failure.contains(" the "))
      << "the core's reason in Russian too: " << ru.failure.toStdString();
}

#ifdef RUNLINE_BOARD_SIM
TEST_F(BoardDialogTest, WritesTheShowOnItsWorkerAndAWriteCancelledIsWrittenAgain) {
  if (!fs::exists(testing::kOptiboot)) GTEST_SKIP() << "arduino-core-avr's bootloaders are not installed";
  if (!board::CarriesPlayerImages()) GTEST_SKIP() << "this build carries no board images";
  const std::string show = BuiltInShow();
  testing::Sim sim(RUNLINE_BOARD_SIM, dir_, "atmega328p", testing::kOptiboot);
  BoardDialog dialog(nullptr, show);
  dialog.show();
  dialog.BoardBox()->setCurrentIndex(dialog.BoardBox()->findData("uno"));
  dialog.PortBox()->setEditText(QString::fromStdString(sim.Pty()));
  dialog.ModulesBox()->setValue(6);

  // Cancelled while it writes: said so; the board waits in its bootloader.
  QTest::mouseClick(dialog.WriteButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog.Writing());
  EXPECT_FALSE(dialog.WriteButton()->isEnabled());
  EXPECT_EQ(dialog.CancelButton()->text(), Text("Отмена"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return dialog.Bar()->maximum() > 1 && dialog.Bar()->value() > 0; }, 30000))
      << "the bar follows the write";
  QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Writing(); }, 30000));
  EXPECT_FALSE(dialog.Succeeded());
  EXPECT_EQ(dialog.Result()->text(), Text("Запись отменена; плата ждёт в загрузчике, можно записать снова."));
  EXPECT_TRUE(dialog.isVisible()) << "cancelling a write leaves the dialog open";

  QTest::mouseClick(dialog.WriteButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Writing(); }, 60000));
  EXPECT_TRUE(dialog.Succeeded()) << dialog.Result()->text().toStdString();
  EXPECT_TRUE(dialog.Result()->text().startsWith(Text("Записано и проверено: ")))
      << dialog.Result()->text().toStdString();
  const std::vector<std::uint8_t> image =
      board::BoardImage(*board::FindBoard("uno"), dialog.Settings(),
                        {reinterpret_cast<const std::uint8_t*>(show.data()), show.size()});
  const std::string flash = sim.Stop();
  ASSERT_GE(flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
}
#endif

}  // namespace
}  // namespace runline

int main(int argc, char** argv) {
  // Widgets need a platform even where there is no display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
