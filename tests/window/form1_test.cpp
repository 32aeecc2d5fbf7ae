// The window, offscreen: layout, captions, focus, colours and the handlers.
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/sequencer.h"
#include "effects/effects.h"
#include "matrix/matrix.h"

namespace runline {
namespace {

// Runs the event loop without the pauses of QTest::qWait, so that the
// window's own timer sets the pace, until `done` or the timeout.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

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
    EXPECT_EQ(form.StaticText[k]->focusPolicy(), Qt::TabFocus) << k << ": Tab reaches it, a click does not";
  }
  EXPECT_EQ(form.Image1->Picture().pixel(300, 20) & 0xFFFFFF, 0u) << "the sign opens black";
  EXPECT_FALSE(form.player().TimerEnabled());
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
  EXPECT_TRUE(form.player().TimerEnabled());
  EXPECT_EQ(form.player().Interval(), 20u);
  EXPECT_EQ(form.state().Step, 1);
}

TEST(Form1, TheSameIntervalKeepsTheNextTickANewOneRestartsThePeriod) {
  TForm1 form;
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  const auto before = form.player().NextDeadline();
  SetTimerInterval(form.state(), 20);
  EXPECT_EQ(form.player().NextDeadline(), before) << "a same-value set must not move the next tick";
  const auto now = SteadyClock::now();
  SetTimerInterval(form.state(), 500);
  EXPECT_GE(form.player().NextDeadline(), now + std::chrono::milliseconds(500));
  EXPECT_EQ(form.player().Interval(), 500u);
}

TEST(TickGrid, LateTicksDoNotDelayLaterOnesAndAStallDropsTheMissedTicks) {
  using std::chrono::milliseconds;
  const SteadyClock::time_point t0{};
  TickGrid grid;
  grid.Restart(t0, 10);
  EXPECT_EQ(grid.Due(), t0 + milliseconds(10));
  EXPECT_EQ(grid.Take(t0 + milliseconds(17)), t0 + milliseconds(10)) << "7 ms late";
  EXPECT_EQ(grid.Due(), t0 + milliseconds(20)) << "the lateness is not carried on";
  EXPECT_EQ(grid.NextWake(), t0 + milliseconds(22)) << "but the next tick waits half a period";

  // 35 ms behind: the missed ticks run half a period apart until the show
  // is back on its grid.
  EXPECT_EQ(grid.Take(t0 + milliseconds(55)), t0 + milliseconds(20));
  std::vector<std::int64_t> wakes;
  for (int i = 0; i < 8; ++i) {
    const auto wake = grid.NextWake();
    wakes.push_back((wake - t0) / milliseconds(1));
    grid.Take(wake);
  }
  EXPECT_EQ(wakes, (std::vector<std::int64_t>{60, 65, 70, 75, 80, 85, 90, 100}));

  // A stall of a second: one tick now, then the grid starts anew.
  EXPECT_EQ(grid.Take(t0 + milliseconds(1130)), t0 + milliseconds(1130));
  EXPECT_EQ(grid.NextWake(), t0 + milliseconds(1140));
  grid.Restart(t0 + milliseconds(1133), 2000);
  EXPECT_EQ(grid.NextWake(), t0 + milliseconds(3133));
}

TEST(Form1, TheTimerKeepsTicking) {
  StateTable table;
  table.Set(1, [](Show& s) {
    SetTimerInterval(s, 5);
    ++s.Tick;
  });
  TForm1 form;
  form.state().states = &table;
  int observed = 0;
  form.player().observer = [&](SteadyClock::time_point due, SteadyClock::time_point ran) {
    EXPECT_GE(ran, due) << "never before its deadline";
    ++observed;
  };
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return form.state().Tick >= 20; }, 5000));
  EXPECT_EQ(observed, form.state().Tick);
}

TEST(Form1, ANewIntervalSetByATickCountsFromThatTicksDeadline) {
  // Every tick changes the pace; the deadlines must still add up exactly,
  // however late each tick ran.
  StateTable table;
  table.Set(1, [](Show& s) {
    SetTimerInterval(s, s.Tick % 2 ? 7 : 5);
    ++s.Tick;
  });
  TForm1 form;
  form.state().states = &table;
  std::vector<SteadyClock::time_point> due;
  form.player().observer = [&](SteadyClock::time_point d, SteadyClock::time_point) { due.push_back(d); };
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return due.size() >= 40; }, 5000));
  for (std::size_t i = 1; i < due.size(); ++i) {
    // Tick i - 1 (Tick was i - 1 before it) set 7 ms when odd, else 5 ms.
    EXPECT_EQ(due[i] - due[i - 1], std::chrono::milliseconds((i - 1) % 2 ? 7 : 5)) << "tick " << i;
  }
}

TEST(Form1, TheSignShowsTheLastPictureOfATickAndRepaintsAtScreenRate) {
  StateTable table;
  table.Set(1, [](Show& s) {
    SetTimerInterval(s, 5);
    ClearMatrix(s);  // a picture that must never be seen
    s.Columns[0] = static_cast<std::uint8_t>(1u << (s.Tick % 7));
    DrawMatrix(s);
    ++s.Tick;
  });
  TForm1 form;
  form.show();
  form.state().states = &table;
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  const auto until = SteadyClock::now() + std::chrono::milliseconds(500);
  RunUntil([&] { return SteadyClock::now() >= until; }, 1000);
  const std::uint16_t ticks = form.state().Tick;
  EXPECT_GT(ticks, 20);
  EXPECT_LE(form.Image1->paintCount(), 500 / 16 + 3) << "never more often than a 60 Hz screen refreshes";
  const QImage img = form.Image1->Picture();
  const int row = (ticks - 1) % 7;
  EXPECT_EQ(img.pixel(4, 7 * row + 3) & 0xFFFFFF, 0xFF0000u) << "the last picture of the last tick";
}

// State 1 as built in, over the first three characters of its phrase: the
// fourth, due on the 18th tick, is out of range. Each tick notes the counters
// it starts from.
std::vector<std::array<std::uint16_t, 3>> g_entered;  // Step, Tick, Counter
void RunningLineOverAShortPhrase(Show& s) {
  g_entered.push_back({s.Step, s.Tick, s.Counter});
  s.CurrentText = s.CurrentText.substr(0, 3);
  ShowStates().bodies[1](s);
}

TEST(Form1, AFailingTickShowsTheMessageAndTheTicksGoOn) {
  StateTable table;
  table.Set(1, RunningLineOverAShortPhrase);
  g_entered.clear();
  TForm1 form;
  form.state().states = &table;
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return g_entered.size() >= 21; }, 5000));
  ASSERT_NE(form.errorBox(), nullptr);
  EXPECT_TRUE(form.errorBox()->isVisible());
  EXPECT_EQ(form.errorBox()->text(), QString("Range check error"));
  EXPECT_FALSE(form.errorBox()->isModal());
  EXPECT_TRUE(form.player().TimerEnabled());
  using Counters = std::array<std::uint16_t, 3>;
  EXPECT_EQ(g_entered[17], (Counters{1, 5, 3})) << "the tick that raises";
  EXPECT_EQ(g_entered[18], (Counters{1, 6, 4})) << "its sixth tick and fourth character stay counted";
  EXPECT_EQ(g_entered[19], (Counters{1, 7, 4})) << "the line scrolls on";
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
