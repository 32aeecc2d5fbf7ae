// The main window: the sign, the 19 effect labels and the start button. The
// show and what a person can do with it are the player's (app/player.h); the
// window brings it the clock, the clicks and keys, and shows what it says.
#pragma once

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "app/player.h"
#include "encode/byte_sink.h"
#include "window/board_dialog.h"
#include "window/timage.h"
#include "window/tstatictext.h"
#include "window/ttimer.h"
#include "window/words_dialog.h"

namespace runline {

using SteadyClock = std::chrono::steady_clock;

class TForm1 : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(TForm1)

 public:
  explicit TForm1(QWidget* parent = nullptr);

  TImage* Image1;
  QPushButton* Button2;
  std::array<TStaticText*, kLabelCount + 1> StaticText{};  // StaticText[k] = label k; [0] unused
  TTimer* Timer1;

  // "Пуск" and the timer's wake-up.
  void Button2Click();
  void Timer1Timer();

  // A click on label N, Enter or Space on it, or -> and <-: the show from
  // effect N's moment. P and
  // the Pause key stop the show where it stands and go on from there.
  void PlayEffect(int effect);
  void PlayFrom(const ShowSnapshot& snapshot);
  void NextEffect();
  void PreviousEffect();
  void TogglePause();
  bool Paused() const { return player_.Paused(); }
  // The words on the sign (app/phrases.h): the next press plays them, and a
  // show under way starts anew with them.
  void UseWords(const ShowPhrases& phrases);
  // T, or a double-click on the sign: a dialog for the person's own words;
  // "Показать" starts the show with them.
  void AskForWords();
  WordsDialog* wordsDialog() const { return wordsDialog_; }
  // The effect under way; 0 before the first press.
  int CurrentEffect() const { return player_.CurrentEffect(); }

  // A person's own show from a file (runline --show FILE, Ctrl+O): "Пуск"
  // plays it, the labels and arrows go to its items, and the note under
  // "Пуск" names it. The file is watched: a changed one is taken (a show
  // under way starts anew); one that no longer reads leaves the show as it
  // was and the note says why. False when the file is refused.
  bool OpenShowFile(const QString& path);
  void UseShowFile(std::shared_ptr<const ShowFile> file, const QString& path);
  // Ctrl+O: a file dialog for a show file.
  void AskForShowFile();
  QLabel* showNote() const { return showNote_; }

  // The sign's context menu (a right click on it, or the Menu key):
  // "Сохранить GIF…", "Сохранить для платы…", "Открыть показ…". A save
  // writes what runline-export writes for the show on the sign (its words
  // or its show file, pressed once): --format gif, and --format packed -o
  // runline_show.h. Each returns false, with the reason in a message box,
  // when nothing was written (a cancelled GIF included).
  QMenu* signMenu() const { return signMenu_; }
  bool SaveGif(const QString& path);
  bool SaveBoardHeader(const QString& path);
  void AskToSaveGif();
  void AskToSaveBoardHeader();
  // "Записать на плату…": the dialog that writes the show playing now to a
  // board (one at a time; open while it writes).
  void AskToWriteBoard();
  BoardDialog* boardDialog() const { return boardDialog_; }
  QMessageBox* saveError() const { return saveError_; }

  Player& player() { return player_; }
  Show& state() { return player_.show(); }
  // The colour a system colour stands for in this window.
  QColor ColorOf(SysColor c) const;
  QMessageBox* errorBox() const { return errorBox_; }

  // Called at the end of every refresh, after a tick or an input, once the
  // window shows what the player has: a mirror of the sign hooks in here.
  std::function<void()> afterRefresh;
  // Added to the caption in the title bar (a failing LED controller).
  void SetTitleNote(const QString& note);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The built-in show plays now: the show file's path, note and tips go.
  void LeftShowFile();
  // After every input and every tick: the labels, the caption, the error,
  // the picture and the next wake-up as the player now has them.
  void Refresh();
  void ApplyLook(int k);
  // Every label's look again: the show file in use, which dims the labels
  // of the effects it does not hold, changed.
  void ApplyLooks();
  void MakeWatcher();
  // Watches `path` (none when empty) and its folder in place of the path
  // watched before.
  void WatchShowFile(const QString& path);
  void ShowError();
  // The labels' tooltips and descriptions: each effect's length, which
  // takes playing the show once, so it waits until the window is on screen.
  void SetTips();
  bool HandleKey(const QKeyEvent& key);
  // The watched show file changed on disk.
  void ReloadShowFile();
  void SetNote(const QString& text, bool error);
  int LabelOf(const QObject* object) const;
  // Writes what `write` streams (it may throw) to `path`, whole or not at
  // all.
  bool Save(const QString& path, const std::function<void(ByteSink&)>& write);

  Player player_;
  std::array<LabelLook, kLabelCount + 1> shownLooks_ = InitialLabelLooks();
  std::uint32_t shownLabelVersion_ = 0;
  std::uint64_t shownPictureCount_ = 0;
  std::uint32_t shownErrorCount_ = 0;
  QPointer<QMessageBox> errorBox_;
  QPointer<QMessageBox> saveError_;
  QPointer<WordsDialog> wordsDialog_;
  QPointer<BoardDialog> boardDialog_;
  QLabel* showNote_;
  QMenu* signMenu_;
  QFileSystemWatcher* watcher_;
  QTimer* reloadTimer_;
  QString showPath_;
  QString titleNote_;
  bool centred_ = false;
  bool tipsPosted_ = false;
  int pressedLabel_ = 0;  // the label a mouse button went down on
};

QIcon RunlineIcon();

}  // namespace runline
