// The window, offscreen: a click on a label plays the show from that effect,
// the arrows jump between effects, P and the Pause key pause and resume.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <chrono>

#include "app/moments.h"
#include "app/phrases.h"
#include "matrix/canvas.h"
#include "window/form1.h"

namespace runline {
namespace {

using std::chrono::milliseconds;

const QString kCaption = "Демонстрация эффектов \"бегущей строки\"";

// The window shows the snapshot's show: counters, columns, timer, labels
// and the picture on the sign.
void ExpectShowing(TForm1& form, const ShowSnapshot& snap) {
  const Show& s = form.state();
  EXPECT_EQ(s.Step, snap.state.Step);
  EXPECT_EQ(s.Tick, snap.state.Tick);
  EXPECT_EQ(s.Counter, snap.state.Counter);
  EXPECT_EQ(s.Columns.bytes(), snap.state.Columns.bytes());
  EXPECT_EQ(s.CurrentText, snap.state.CurrentText);
  EXPECT_TRUE(form.player().TimerEnabled());
  EXPECT_EQ(form.player().Interval(), snap.state.Interval);
  for (int k = 1; k <= kLabelCount; ++k) {
    const QPalette pal = form.StaticText[k]->palette();
    EXPECT_EQ(pal.color(QPalette::Window), form.ColorOf(snap.labels[k].background)) << "label " << k;
    EXPECT_EQ(pal.color(QPalette::WindowText), form.ColorOf(snap.labels[k].text)) << "label " << k;
  }
  PixelCanvas expected(kImageWidth, kImageHeight);
  PaintFrame(snap.state.Drawn, expected);
  const QImage shown = form.Image1->Picture();
  int differing = 0;
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      differing +=
          (shown.pixel(x, y) & 0xFFFFFF) != expected.pixels()[static_cast<std::size_t>(y * kImageWidth + x)];
    }
  }
  EXPECT_EQ(differing, 0) << "pixels of the sign unlike the snapshot's picture";
}

TEST(Navigation, LabelsOfferAClickWithTheEffectsLength) {
  TForm1 form;
  EXPECT_TRUE(form.StaticText[7]->toolTip().isEmpty()) << "the lengths wait until the window is on screen";
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.StaticText[19]->toolTip().isEmpty(); }, 2000));
  EXPECT_EQ(form.StaticText[7]->toolTip(), QString("Эффект 7 · 5,4 с"));
  EXPECT_EQ(form.StaticText[1]->toolTip(), QString("Эффект 1 · 3,5 с")) << "3480 ms";
  EXPECT_EQ(form.StaticText[19]->toolTip(), QString("Эффект 19 · 2,0 с"));
  for (int k = 1; k <= kLabelCount; ++k) {
    EXPECT_EQ(form.StaticText[k]->cursor().shape(), Qt::PointingHandCursor) << k;
    EXPECT_EQ(form.StaticText[k]->text(), form.StaticText[k]->text().trimmed().prepend(' ')) << k;
    EXPECT_EQ(form.StaticText[k]->accessibleDescription(), form.StaticText[k]->toolTip()) << k;
  }

  // A screen reader sees a button named by its caption and described by its
  // tooltip, and pressing it plays the effect.
  QAccessibleInterface* label = QAccessible::queryAccessibleInterface(form.StaticText[9]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->role(), QAccessible::Button);
  EXPECT_EQ(label->text(QAccessible::Name), QString("Набегающая фраза"));
  EXPECT_EQ(label->text(QAccessible::Description), QString("Эффект 9 · 4,1 с"));
  ASSERT_NE(label->actionInterface(), nullptr);
  label->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ExpectShowing(form, SnapshotOfEffect(9));
}

TEST(Navigation, TheTipsFollowTheWordsGivenBeforeOrAfterTheWindowShows) {
  TForm1 form;
  form.UseWords(PhrasesOfMessage("Да"));
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.StaticText[1]->toolTip().isEmpty(); }, 2000));
  const QString shortWords = form.StaticText[1]->toolTip();
  EXPECT_NE(shortWords, QString("Эффект 1 · 3,5 с"));

  form.UseWords(PhrasesOfMessage("Длинные слова"));
  EXPECT_NE(form.StaticText[1]->toolTip(), shortWords);
  for (int k = 1; k <= kLabelCount; ++k) {
    EXPECT_EQ(form.StaticText[k]->toolTip(), QString::fromStdString(form.player().Tip(k))) << k;
    EXPECT_EQ(form.StaticText[k]->accessibleDescription(), form.StaticText[k]->toolTip()) << k;
  }
}

// The window on screen and active, so that the focus moves as with a person at it.
void ShowActive(TForm1& form) {
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

TEST(Navigation, TabReachesTheLabelsAfterPuskAndEnterOrSpacePlaysOne) {
  TForm1 form;
  ShowActive(form);
  ASSERT_EQ(form.focusWidget(), form.Button2);
  for (int k = 1; k <= kLabelCount; ++k) {
    QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), form.StaticText[k]) << "Tab number " << k;
  }
  QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(form.focusWidget(), form.Button2) << "and round to \"Пуск\"";
  QTest::keyClick(form.focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(form.focusWidget(), form.StaticText[19]);

  const struct {
    Qt::Key key;
    int label;
  } presses[] = {{Qt::Key_Return, 12}, {Qt::Key_Enter, 4}, {Qt::Key_Space, 7}};
  for (const auto& press : presses) {
    form.StaticText[press.label]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.StaticText[press.label], press.key);
    ExpectShowing(form, SnapshotOfEffect(press.label));
    EXPECT_EQ(form.focusWidget(), form.StaticText[press.label]) << "the focus stays on the label";
  }

  // A held Space plays the effect once, not again with every repeat.
  const auto due = form.player().NextDeadline();
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(form.StaticText[7], &repeat);
  EXPECT_EQ(form.player().NextDeadline(), due);

  // The arrows and P work from a label as from the button.
  QTest::keyClick(form.StaticText[7], Qt::Key_Right);
  ExpectShowing(form, SnapshotOfEffect(8));
  QTest::keyClick(form.StaticText[7], Qt::Key_P);
  EXPECT_TRUE(form.Paused());
}

TEST(Navigation, ALabelLooksAsAPlainOneUnlessItHasTheFocus) {
  TForm1 form;
  QTest::mouseClick(form.StaticText[4], Qt::LeftButton);  // one label lit, one grey-blue, the rest plain
  ShowActive(form);
  for (int k = 1; k <= kLabelCount; ++k) {
    const TStaticText& label = *form.StaticText[k];
    QLabel plain(label.text(), &form);
    plain.setGeometry(label.geometry());
    plain.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    plain.setLineWidth(1);
    plain.setAutoFillBackground(true);
    plain.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    plain.setPalette(label.palette());
    EXPECT_EQ(form.StaticText[k]->grab().toImage(), plain.grab().toImage()) << "label " << k;
  }

  const QImage before = form.StaticText[4]->grab().toImage();
  form.StaticText[4]->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(form.StaticText[4]->hasFocus());
  EXPECT_NE(form.StaticText[4]->grab().toImage(), before) << "the focus shows";
  form.Button2->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(form.StaticText[4]->grab().toImage(), before) << "and goes with it";
}

TEST(Navigation, AClickOnALabelPlaysTheShowFromThatEffect) {
  TForm1 form;
  form.show();
  // A show under way with label 1 lit, then label 12.
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QTest::mouseClick(form.StaticText[12], Qt::LeftButton);
  ExpectShowing(form, SnapshotOfEffect(12));

  const auto before = SteadyClock::now();
  QTest::mouseClick(form.StaticText[7], Qt::LeftButton);
  const auto after = SteadyClock::now();
  ExpectShowing(form, SnapshotOfEffect(7));
  EXPECT_EQ(form.CurrentEffect(), 7);
  // The timer's phase: the next tick one period (60 ms) after the click.
  EXPECT_GE(form.player().NextDeadline(), before + milliseconds(60));
  EXPECT_LE(form.player().NextDeadline(), after + milliseconds(60));
  EXPECT_EQ(form.focusWidget(), form.Button2) << "the labels never take the focus";

  // A press off the label's area is no click; the right button neither.
  QTest::mousePress(form.StaticText[3], Qt::LeftButton);
  QTest::mouseRelease(form.StaticText[3], Qt::LeftButton, {}, QPoint(-5, 5));
  QTest::mouseClick(form.StaticText[3], Qt::RightButton);
  EXPECT_EQ(form.CurrentEffect(), 7);

  // The show plays on from there.
  const std::uint16_t step = form.state().Step;
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.state().Step != step; }, 2000));
}

TEST(Navigation, ArrowsJumpToTheNextAndThePreviousEffect) {
  TForm1 form;
  form.show();
  QTest::keyClick(form.Button2, Qt::Key_Left);
  EXPECT_FALSE(form.player().TimerEnabled()) << "nothing before the first effect";
  QTest::keyClick(form.Button2, Qt::Key_Right);
  ExpectShowing(form, SnapshotOfEffect(1));
  EXPECT_EQ(form.state().Step, 1) << "before any press, -> plays effect 1";
  QTest::keyClick(form.Button2, Qt::Key_Left);
  EXPECT_EQ(form.CurrentEffect(), 1) << "<- from effect 1 does nothing";

  QTest::keyClick(form.Button2, Qt::Key_Right);
  QTest::keyClick(form.Button2, Qt::Key_Right);
  ExpectShowing(form, SnapshotOfEffect(3));
  QTest::keyClick(form.Button2, Qt::Key_Left);
  ExpectShowing(form, SnapshotOfEffect(2));

  QTest::mouseClick(form.StaticText[18], Qt::LeftButton);
  QTest::keyClick(form.Button2, Qt::Key_Right);
  ExpectShowing(form, SnapshotOfEffect(19));
  const std::uint16_t tick = form.state().Tick;
  QTest::keyClick(form.Button2, Qt::Key_Right);
  EXPECT_EQ(form.state().Tick, tick) << "-> from effect 19 does nothing";
  EXPECT_EQ(form.CurrentEffect(), 19);
  EXPECT_EQ(form.focusWidget(), form.Button2) << "the arrows do not move the focus";

  // Space and Enter on the focused button still press "Пуск".
  QTest::keyClick(form.Button2, Qt::Key_Space);
  EXPECT_EQ(form.state().Step, 1);
  EXPECT_EQ(form.StaticText[19]->palette().color(QPalette::Window), form.ColorOf(SysColor::clHighlight))
      << "a press leaves the highlight where it was";
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::mouseClick(form.StaticText[5], Qt::LeftButton);
    QTest::keyClick(form.Button2, key);
    EXPECT_EQ(form.state().Step, 1) << key;
  }
}

TEST(Navigation, PAndPauseStopTheSignAndGoOnWithWhatWasLeft) {
  for (const Qt::Key key : {Qt::Key_P, Qt::Key_Pause}) {
    TForm1 form;
    form.show();
    QTest::keyClick(form.Button2, key);
    EXPECT_FALSE(form.Paused()) << "nothing to pause before the first press";
    QTest::mouseClick(form.StaticText[9], Qt::LeftButton);  // a tick every 5 ms
    std::vector<QRect> layout;
    for (int k = 1; k <= kLabelCount; ++k) layout.push_back(form.StaticText[k]->geometry());
    QTest::keyClick(form.Button2, key);
    ASSERT_TRUE(form.Paused());
    EXPECT_EQ(form.windowTitle(), kCaption + " — пауза");
    for (int k = 1; k <= kLabelCount; ++k) EXPECT_EQ(form.StaticText[k]->geometry(), layout[k - 1]) << k;
    EXPECT_EQ(form.Button2->text(), QString("Пуск"));
    const ShowState held = form.state();
    QTest::qWait(150);
    EXPECT_EQ(form.state().Tick, held.Tick);
    EXPECT_EQ(form.state().DrawCount, held.DrawCount) << "the sign stands still";
    QTest::keyClick(form.Button2, key);
    EXPECT_FALSE(form.Paused());
    EXPECT_EQ(form.windowTitle(), kCaption);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.state().Tick != held.Tick; }, 2000)) << "and plays on";

    QTest::mouseClick(form.StaticText[2], Qt::LeftButton);  // 2 s to the next tick
    const auto due = form.player().NextDeadline();
    const auto beforePause = SteadyClock::now();
    QTest::keyClick(form.Button2, key);
    const auto afterPause = SteadyClock::now();
    ASSERT_TRUE(form.Paused());
    QTest::qWait(20);
    const auto beforeResume = SteadyClock::now();
    QTest::keyClick(form.Button2, key);
    const auto afterResume = SteadyClock::now();
    EXPECT_FALSE(form.Paused());
    // What was left of the 2-s period at the pause comes after the resume.
    EXPECT_GE(form.player().NextDeadline(), beforeResume + (due - afterPause));
    EXPECT_LE(form.player().NextDeadline(), afterResume + (due - beforePause));
  }
}

TEST(Navigation, AClickOrAPressWhilePausedPlays) {
  TForm1 form;
  form.show();
  QTest::mouseClick(form.StaticText[9], Qt::LeftButton);
  QTest::keyClick(form.Button2, Qt::Key_P);
  ASSERT_TRUE(form.Paused());
  QTest::mouseClick(form.StaticText[4], Qt::LeftButton);
  EXPECT_FALSE(form.Paused());
  EXPECT_EQ(form.windowTitle(), kCaption);
  ExpectShowing(form, SnapshotOfEffect(4));

  QTest::keyClick(form.Button2, Qt::Key_P);
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_FALSE(form.Paused());
  EXPECT_EQ(form.state().Step, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.state().Tick > 0; }, 2000)) << "the show plays";
}

}  // namespace
}  // namespace runline
