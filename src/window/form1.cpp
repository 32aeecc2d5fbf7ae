#include "window/form1.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include "app/captions.h"
#include "app/moments.h"
#include "app/phrases.h"
#include "cli/command_line.h"
#include "encode/packed.h"
#include "encode/saves.h"
#include "window/icon_image.h"
#include "window/language.h"

namespace runline {

namespace {

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QRect Geometry(Rect r) { return {r.left, r.top, r.width, r.height}; }

QFont FormFont() {
  QFont f;
  f.setFamilies({"MS Sans Serif", "DejaVu Sans", "Liberation Sans", "Sans Serif"});
  f.setPixelSize(kFontPixels);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

}  // namespace

QIcon RunlineIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(IconImage(size)));
  return icon;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  WindowLanguage();  // its texts are tr()'s: the translator is in place first
  setWindowTitle(Text(kCaption));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(RunlineIcon());
  setFont(FormFont());
  setFixedSize(kClientArea.width, kClientArea.height);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ColorOf(SysColor::clBtnFace));
  setPalette(pal);

  Image1 = new TImage(this);
  Image1->setGeometry(Geometry(kSignArea));
  Image1->installEventFilter(this);  // a double-click asks for the person's words

  Button2 = new QPushButton(Text(kStartCaption), this);
  Button2->setGeometry(Geometry(kStartButton));
  Button2->setFocusPolicy(Qt::StrongFocus);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // The button has the focus and would take the arrows to move it on.
  Button2->installEventFilter(this);
  installEventFilter(this);  // and the keys that reach the window itself

  // Created after "Пуск": Tab goes from it through labels 1 to 19.
  for (int k = 1; k <= kLabelCount; ++k) {
    auto* label = new TStaticText(Text(kLabelCaptions[static_cast<std::size_t>(k)]), this);
    label->setGeometry(Geometry(LabelRect(k)));
    label->pressed = [this, k] { PlayEffect(k); };
    label->installEventFilter(this);
    StaticText[static_cast<std::size_t>(k)] = label;
    ApplyLook(k);
  }

  showNote_ = new QLabel(this);
  showNote_->setGeometry(Geometry(kShowNote));
  showNote_->setWordWrap(true);
  showNote_->setTextFormat(Qt::PlainText);
  showNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  showNote_->hide();
  MakeWatcher();
  signMenu_ = new QMenu(this);
  connect(signMenu_->addAction(tr("Save GIF…")), &QAction::triggered, this, [this] { AskToSaveGif(); });
  connect(signMenu_->addAction(tr("Save for the board…")), &QAction::triggered, this,
          [this] { AskToSaveBoardHeader(); });
  QAction* open = signMenu_->addAction(tr("Open a show…"));
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, [this] { AskForShowFile(); });
  // The menu's shortcut works while the menu is closed too.
  addAction(open);
  connect(signMenu_->addAction(tr("Write to the board…")), &QAction::triggered, this,
          [this] { AskToWriteBoard(); });

  Timer1 = new TTimer(this, [this] { Timer1Timer(); });
  Button2->setFocus();
}

void TForm1::MakeWatcher() {
  // The show file's path is watched, and its folder: a file deleted and
  // made again, or renamed over (as editors and git checkout do), is a
  // new file under the same name. Editors write in steps: the file is read
  // once they are done.
  watcher_ = new QFileSystemWatcher(this);
  reloadTimer_ = new QTimer(this);
  reloadTimer_->setSingleShot(true);
  reloadTimer_->setInterval(150);
  connect(reloadTimer_, &QTimer::timeout, this, [this] { ReloadShowFile(); });
  connect(watcher_, &QFileSystemWatcher::fileChanged, reloadTimer_, qOverload<>(&QTimer::start));
  connect(watcher_, &QFileSystemWatcher::directoryChanged, reloadTimer_, qOverload<>(&QTimer::start));
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  Button2->setFocus();
}

void TForm1::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (tipsPosted_) return;
  tipsPosted_ = true;
  QTimer::singleShot(0, this, [this] { SetTips(); });
}

void TForm1::SetTips() {
  for (int k = 1; k <= kLabelCount; ++k) {
    const QString tip = Said(player_.Tip(k));
    StaticText[static_cast<std::size_t>(k)]->setToolTip(tip);
    StaticText[static_cast<std::size_t>(k)]->setAccessibleDescription(tip);
  }
}

void TForm1::Button2Click() {
  player_.Press(SteadyClock::now());
  Refresh();
}

void TForm1::Timer1Timer() {
  player_.Fire(SteadyClock::now());
  Refresh();
}

void TForm1::PlayEffect(int effect) {
  player_.PlayEffect(effect, SteadyClock::now());
  Refresh();
}

void TForm1::PlayFrom(const ShowSnapshot& snapshot) {
  const bool withFile = player_.UsedShowFile() != nullptr;
  player_.PlayFrom(snapshot, SteadyClock::now());
  // A snapshot is of the built-in show: a show file in use is left.
  if (withFile) {
    LeftShowFile();
  } else {
    Refresh();
  }
}

void TForm1::UseWords(const ShowPhrases& phrases) {
  player_.UsePhrases(phrases, SteadyClock::now());
  // The words are the built-in show's: a show file in use is left.
  LeftShowFile();
}

void TForm1::LeftShowFile() {
  WatchShowFile({});
  SetNote({}, false);
  // Before the first paint the tips wait for it, and then follow the words.
  if (tipsPosted_) SetTips();
  ApplyLooks();
  Refresh();
}

void TForm1::WatchShowFile(const QString& path) {
  if (path == showPath_) return;
  if (const QStringList watched = watcher_->files() + watcher_->directories(); !watched.isEmpty())
    watcher_->removePaths(watched);
  reloadTimer_->stop();
  showPath_ = path;
  if (path.isEmpty()) return;
  watcher_->addPath(QFileInfo(path).absolutePath());
  watcher_->addPath(path);
}

void TForm1::AskForWords() {
  if (!wordsDialog_) {
    wordsDialog_ = new WordsDialog(this);
    wordsDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(wordsDialog_, &QDialog::accepted, this, [this] {
      UseWords(PhrasesOfMessage(wordsDialog_->Message()));
      Button2Click();
    });
  }
  wordsDialog_->open();
  wordsDialog_->Field()->setFocus();
}

bool TForm1::OpenShowFile(const QString& path) {
  try {
    UseShowFile(ReadShowFile(path.toStdString()), path);
    return true;
  } catch (const UsageError& e) {
    SetNote(tr("Show not opened: ") + Said(e.what()), true);
    return false;
  }
}

void TForm1::UseShowFile(std::shared_ptr<const ShowFile> file, const QString& path) {
  player_.UseShowFile(std::move(file), SteadyClock::now());
  WatchShowFile(player_.UsedShowFile() ? path : QString());
  SetNote(showPath_.isEmpty() ? QString() : tr("Show from the file ") + QFileInfo(showPath_).fileName(),
          false);
  if (tipsPosted_) SetTips();
  ApplyLooks();
  Refresh();
}

void TForm1::AskForShowFile() {
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Open a show"), QFileInfo(showPath_).absolutePath(), tr("Shows (*.txt);;All files (*)"));
  if (!path.isEmpty()) OpenShowFile(path);
}

namespace {

// The show on the sign as runline-export's options would give it: the
// built-in words are its default, not --text.
ShowRequest RequestOfPlayer(const Player& player) {
  ShowRequest request;
  request.show = player.SharedShowFile();
  if (!request.show && !(player.Phrases() == BuiltInPhrases())) request.phrases = &player.Phrases();
  return request;
}

class FileSink : public ByteSink {
 public:
  explicit FileSink(QSaveFile& file) : file_(file) {}
  void Write(std::string_view bytes) override {
    if (file_.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
      throw std::runtime_error(file_.errorString().toStdString());
    }
  }

 private:
  QSaveFile& file_;
};

struct Cancelled {};

}  // namespace

bool TForm1::Save(const QString& path, const std::function<void(ByteSink&)>& write) {
  QString error;
  try {
    // Opened first, so that a name that cannot be written is said before
    // the work; left uncommitted (an error, "Отмена"), it is removed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
      error = file.errorString();
    } else {
      FileSink sink(file);
      write(sink);
      if (!file.commit()) error = file.errorString();
    }
  } catch (const Cancelled&) {
    return false;
  } catch (const std::exception& e) {
    error = Said(e.what());
  }
  if (error.isEmpty()) return true;
  saveError_ =
      new QMessageBox(QMessageBox::Warning, Text(kCaption),
                      tr("Not saved: ") + QFileInfo(path).fileName() + ": " + error, QMessageBox::Ok, this);
  saveError_->setAttribute(Qt::WA_DeleteOnClose);
  saveError_->open();
  return false;
}

bool TForm1::SaveGif(const QString& path) {
  // A long show takes a while: its progress shows, the sign plays on, and
  // "Отмена" stops it with nothing written.
  QProgressDialog progress(tr("Saving the GIF…"), tr("Cancel"), 0, 1000, this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  return Save(path, [&](ByteSink& out) {
    const ShowStream show(RequestOfPlayer(player_));
    WriteShowGif(show, WholeGifRange(show), 1, out, [&](std::size_t done, std::size_t total) {
      if (done % 16 != 0 && done != total) return;
      progress.setValue(total == 0 ? 1000 : static_cast<int>(done * 1000 / total));
      QCoreApplication::processEvents();
      if (progress.wasCanceled()) throw Cancelled{};
    });
  });
}

bool TForm1::SaveBoardHeader(const QString& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool saved =
      Save(path, [&](ByteSink& out) { out.Write(BoardHeader(ShowStream(RequestOfPlayer(player_)))); });
  QApplication::restoreOverrideCursor();
  return saved;
}

void TForm1::AskToSaveGif() {
  const QString path =
      QFileDialog::getSaveFileName(this, tr("Save GIF"), Text(kSaveGifName), tr("GIF animation (*.gif)"));
  if (!path.isEmpty()) SaveGif(path);
}

void TForm1::AskToSaveBoardHeader() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Save for the board"), Text(kSaveBoardName),
                                                    tr("C header (*.h)"));
  if (!path.isEmpty()) SaveBoardHeader(path);
}

void TForm1::AskToWriteBoard() {
  if (!boardDialog_) {
    std::string packed;
    try {
      packed = EncodePacked(FirmwareSource(ShowStream(RequestOfPlayer(player_))));
    } catch (const ShowTooLong& e) {
      SetNote(tr("Not written: ") + Said(e.what()), true);
      return;
    }
    boardDialog_ = new BoardDialog(this, std::move(packed));
    boardDialog_->setAttribute(Qt::WA_DeleteOnClose);
  }
  boardDialog_->open();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  // A right click elsewhere than on the sign is not the sign's.
  const bool mouse = event->reason() == QContextMenuEvent::Mouse;
  if (mouse && !Image1->geometry().contains(event->pos())) {
    event->ignore();
    return;
  }
  signMenu_->popup(mouse ? event->globalPos() : Image1->mapToGlobal(Image1->rect().center()));
}

void TForm1::ReloadShowFile() {
  if (showPath_.isEmpty()) return;
  // A file deleted or renamed over is no longer watched: the new one under
  // the name is. The read never blocks (cli/command_line.h): a FIFO put
  // there is refused at once.
  if (!watcher_->files().contains(showPath_) && QFileInfo::exists(showPath_)) watcher_->addPath(showPath_);
  try {
    std::shared_ptr<const ShowFile> file = ReadShowFile(showPath_.toStdString());
    const ShowFile* used = player_.UsedShowFile();
    if (used && ShowFileText(*file) == ShowFileText(*used)) {
      SetNote(tr("Show from the file ") + QFileInfo(showPath_).fileName(), false);
      return;  // saved again unchanged: the show goes on
    }
    UseShowFile(std::move(file), showPath_);
  } catch (const UsageError& e) {
    SetNote(tr("The changed show was not read; the one before plays on: ") + Said(e.what()), true);
  }
}

void TForm1::SetNote(const QString& text, bool error) {
  showNote_->setText(text);
  QPalette pal = palette();
  if (error) pal.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
  showNote_->setPalette(pal);
  showNote_->setVisible(!text.isEmpty());
}

void TForm1::NextEffect() {
  player_.NextEffect(SteadyClock::now());
  Refresh();
}

void TForm1::PreviousEffect() {
  player_.PreviousEffect(SteadyClock::now());
  Refresh();
}

void TForm1::TogglePause() {
  player_.TogglePause(SteadyClock::now());
  Refresh();
}

void TForm1::Refresh() {
  if (player_.LabelVersion() != shownLabelVersion_) {
    shownLabelVersion_ = player_.LabelVersion();
    for (int k = 1; k <= kLabelCount; ++k) {
      if (player_.Labels()[static_cast<std::size_t>(k)] != shownLooks_[static_cast<std::size_t>(k)])
        ApplyLook(k);
    }
  }
  const QString caption = Said(player_.Caption()) + titleNote_;
  if (windowTitle() != caption) setWindowTitle(caption);
  if (player_.ErrorCount() != shownErrorCount_) ShowError();
  if (player_.PictureCount() != shownPictureCount_) {
    shownPictureCount_ = player_.PictureCount();
    Image1->ShowFrame(player_.Picture());
  }
  if (const auto wake = player_.NextWake()) {
    Timer1->WakeAt(*wake);
  } else {
    Timer1->Disarm();
  }
  if (afterRefresh) afterRefresh();
}

void TForm1::SetTitleNote(const QString& note) {
  titleNote_ = note;
  setWindowTitle(Said(player_.Caption()) + titleNote_);
}

int TForm1::LabelOf(const QObject* object) const {
  for (int k = 1; k <= kLabelCount; ++k) {
    if (StaticText[static_cast<std::size_t>(k)] == object) return k;
  }
  return 0;
}

bool TForm1::HandleKey(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_P:
    case 0x0417:  // the Cyrillic letter on the same key of a Russian keyboard
    case Qt::Key_Pause:
      if (!key.isAutoRepeat()) TogglePause();
      return true;
    case Qt::Key_Right:
      NextEffect();
      return true;
    case Qt::Key_Left:
      PreviousEffect();
      return true;
    case Qt::Key_T:
    case 0x0415:  // the Cyrillic letter on the same key of a Russian keyboard
      AskForWords();
      return true;
    default:
      return false;
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & ~Qt::KeypadModifier) break;  // leave shortcuts to the system
      if (HandleKey(*key)) return true;
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      // Enter presses the focused button as Space does (Qt leaves that to dialogs).
      if (watched == Button2 && enter) {
        Button2->click();
        return true;
      }
      // A label with the focus plays as a click on it does.
      if (const int k = LabelOf(watched); k != 0 && (enter || key->key() == Qt::Key_Space)) {
        if (!key->isAutoRepeat()) StaticText[static_cast<std::size_t>(k)]->pressed();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (watched == Image1 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        AskForWords();
        return true;
      }
      break;
    case QEvent::MouseButtonPress:
      // Seen again by the window, where a label passes it on: only the label's counts.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && LabelOf(watched) != 0) {
        pressedLabel_ = LabelOf(watched);
      }
      break;
    case QEvent::MouseButtonRelease: {
      // A click, as on a button: pressed and released over the same label.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const int k = LabelOf(watched);
      const bool click = mouse->button() == Qt::LeftButton && k != 0 && k == pressedLabel_ &&
                         static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
      if (mouse->button() == Qt::LeftButton) pressedLabel_ = 0;
      if (click) {
        PlayEffect(k);
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

QColor TForm1::ColorOf(SysColor c) const {
  const QPalette pal = QApplication::palette();
  switch (c) {
    case SysColor::clBtnFace:
      return pal.color(QPalette::Button);
    case SysColor::clWindowText:
      return pal.color(QPalette::WindowText);
    case SysColor::clHighlight:
      return pal.color(QPalette::Highlight);
    case SysColor::clWindow:
      return pal.color(QPalette::Base);
    case SysColor::clInactiveBorder:
      return QColor(0xC8, 0xD0, 0xDC);  // a light grey-blue, the same on every desktop
  }
  return {};
}

void TForm1::ApplyLook(int k) {
  const auto i = static_cast<std::size_t>(k);
  const LabelLook look = player_.Labels()[i];
  shownLooks_[i] = look;
  TStaticText* label = StaticText.at(i);
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, ColorOf(look.background));
  // A label whose effect the show file does not hold does nothing: dimmed.
  const ShowFile* file = player_.UsedShowFile();
  const bool absent = file && file->FirstItemOf(k) < 0 && look.text == SysColor::clWindowText;
  pal.setColor(QPalette::WindowText, absent ? QColor::fromRgb(kAbsentLabelTextRgb) : ColorOf(look.text));
  label->setPalette(pal);
}

void TForm1::ApplyLooks() {
  for (int k = 1; k <= kLabelCount; ++k) ApplyLook(k);
}

void TForm1::ShowError() {
  shownErrorCount_ = player_.ErrorCount();
  // One box that is not modal: the ticks go on behind it, and a later error
  // replaces the text instead of piling up windows.
  if (!errorBox_) {
    errorBox_ = new QMessageBox(QMessageBox::Critical, Text(kCaption), QString(), QMessageBox::Ok, this);
    errorBox_->setAttribute(Qt::WA_DeleteOnClose);
    errorBox_->setModal(false);
  }
  errorBox_->setText(Said(player_.LastError()));
  errorBox_->show();
}

}  // namespace runline
