// The window, offscreen: layout, captions, focus, colours and the handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "app/form1.h"
#include "app/sequencer.h"
#include "matrix/matrix.h"

namespace runline {
namespace {

TEST(Form1, LayoutAndCaptionsAsDesigned) {
  TForm1 form;
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), QString("Демонстрация эффектов \"бегущей строки\""));
  EXPECT_EQ(form.size(), QSize(674, 300));
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(form.Image1->geometry(), QRect(0, 0, 674, 51));
  EXPECT_EQ(form.Button2->geometry(), QRect(512, 80, 75, 25));
  EXPECT_EQ(form.Button2->text(), QString("Пуск"));
  EXPECT_EQ(form.focusWidget(), form.Button2);
  EXPECT_EQ(form.font().pixelSize(), 13);

  EXPECT_EQ(form.StaticText[1]->geometry(), QRect(0, 64, 209, 20));
  EXPECT_EQ(form.StaticText[10]->geometry(), QRect(0, 280, 209, 20));
  EXPECT_EQ(form.StaticText[11]->geometry(), QRect(216, 64, 209, 20));
  EXPECT_EQ(form.StaticText[19]->geometry(), QRect(216, 256, 209, 20));
  EXPECT_EQ(form.StaticText[3]->text(), QString(" Уходяшая вверх фраза"));
  EXPECT_EQ(form.StaticText[14]->text(), QString(" Печать по 1 букве"));
  for (int k = 1; k <= kLabelCount; ++k) {
    EXPECT_TRUE(form.StaticText[k]->text().startsWith(' ')) << k;
    EXPECT_EQ(form.StaticText[k]->frameShadow(), QFrame::Sunken) << k;
    EXPECT_EQ(form.StaticText[k]->focusPolicy(), Qt::NoFocus) << k;
  }
  EXPECT_EQ(form.Image1->Picture().pixel(300, 20) & 0xFFFFFF, 0u) << "the sign opens black";
  EXPECT_FALSE(form.Timer1->isActive());
}

TEST(Form1, ColoursBeforeAndAfterAPress) {
  TForm1 form;
  form.show();
  auto background = [&](int k) { return form.StaticText[k]->palette().color(QPalette::Window); };
  auto text = [&](int k) { return form.StaticText[k]->palette().color(QPalette::WindowText); };
  EXPECT_EQ(background(1), form.ColorOf(SysColor::clBtnFace));
  EXPECT_EQ(background(2), form.ColorOf(SysColor::clInactiveBorder));
  EXPECT_NE(background(2), background(1));

  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(background(1), form.ColorOf(SysColor::clHighlight));
  EXPECT_EQ(text(1), form.ColorOf(SysColor::clWindow));
  EXPECT_EQ(background(2), form.ColorOf(SysColor::clInactiveBorder));
  EXPECT_TRUE(form.Timer1->isActive());
  EXPECT_EQ(form.Timer1->interval(), 20);
  EXPECT_EQ(form.Timer1->timerType(), Qt::PreciseTimer);
  EXPECT_EQ(form.state().Step, 1);
}

TEST(Form1, TheSameIntervalDoesNotRestartTheQtTimer) {
  TForm1 form;
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QTest::qWait(12);
  const int before = form.Timer1->remainingTime();
  SetTimerInterval(form.state(), 20);
  EXPECT_LE(form.Timer1->remainingTime(), before) << "a same-value set must not move the next tick";
  SetTimerInterval(form.state(), 500);
  EXPECT_GT(form.Timer1->remainingTime(), 400);
  EXPECT_EQ(form.Timer1->interval(), 500);
}

void RaisingBody(Show& s) {
  ++s.Tick;
  TextChar(s.CurrentText, 0);
}

TEST(Form1, AFailingTickShowsTheMessageAndTheTicksGoOn) {
  StateTable table;
  table.Set(1, RaisingBody);
  TForm1 form;
  form.state().states = &table;
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.state().Tick >= 3; }, 2000));
  ASSERT_NE(form.errorBox(), nullptr);
  EXPECT_TRUE(form.errorBox()->isVisible());
  EXPECT_EQ(form.errorBox()->text(), QString("Range check error"));
  EXPECT_FALSE(form.errorBox()->isModal());
  EXPECT_TRUE(form.Timer1->isActive());
}

}  // namespace
}  // namespace runline

int main(int argc, char** argv) {
  // Widgets need a platform even where there is no display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
