#include "window/form1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include "app/moments.h"
#include "app/sequencer.h"
#include "window/icon_image.h"

namespace runline {

namespace {

constexpr const char* kCaption = "Демонстрация эффектов \"бегущей строки\"";
// Added to the caption while the show is paused: the layout stays as it is.
constexpr const char* kPausedSuffix = " — пауза";

constexpr std::array<const char*, kLabelCount + 1> kCaptions = {
    "",
    " Бегущая строка",
    " Пауза 2 сек",
    " Уходяшая вверх фраза",
    " Треугольники из центра",
    " Треугольники в центр",
    " Мигающие квадраты",
    " Волна",
    " Бегущие кубики",
    " Набегающая фраза",
    " Падающая фраза",
    " Сжимаемая фраза",
    " Счетчик со взрывом",
    " Взрывы в разных частях",
    " Печать по 1 букве",
    " Инверсия текста",
    " Разворачивание фразы",
    " Вырисовывание символов",
    " Анимация",
    " Повисшая фраза",
};

constexpr int kClientWidth = 674;
constexpr int kClientHeight = 300;

// Labels 1..10 form the left column, 11..19 the right, 24 pixels apart.
QRect LabelRect(int k) {
  const bool left = k <= 10;
  const int row = left ? k - 1 : k - 11;
  return {left ? 0 : 216, 64 + 24 * row, 209, 20};
}

QFont FormFont() {
  QFont f;
  f.setFamilies({"MS Sans Serif", "DejaVu Sans", "Liberation Sans", "Sans Serif"});
  f.setPixelSize(13);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The toolkit creates the bitmap on first use; it opens black.
  bitmap_.FillRect(0, 0, bitmap_.Width(), bitmap_.Height(), clBlack);
}

QImage TImage::Picture() const {
  return QImage(reinterpret_cast<const uchar*>(bitmap_.pixels().data()), bitmap_.Width(), bitmap_.Height(),
                bitmap_.Width() * 4, QImage::Format_RGB32);
}

void TImage::ShowFrame(const Frame& frame) {
  if (frame == painted_) return;
  PaintFrameChanges(painted_, frame, bitmap_);
  painted_ = frame;
  RequestRepaint();
}

void TImage::RequestRepaint() {
  if (repaintPending_) return;
  repaintPending_ = true;
  const QScreen* s = screen();
  const double hz = s && s->refreshRate() > 1 ? s->refreshRate() : 60.0;
  const auto frameTime = std::chrono::duration<double>(1.0 / hz);
  const auto since = SteadyClock::now() - lastPaint_;
  if (since >= frameTime) {
    update();
  } else {
    // Too soon for the screen: one repaint when it can show it, of whatever
    // the bitmap holds by then.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(frameTime - since);
    QTimer::singleShot(wait, Qt::PreciseTimer, this, [this] { update(); });
  }
}

void TImage::paintEvent(QPaintEvent*) {
  repaintPending_ = false;
  lastPaint_ = SteadyClock::now();
  ++paintCount_;
  QPainter p(this);
  // No smoothing: on a scaled screen every pixel of the sign stays sharp.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRect(0, 0, bitmap_.Width(), bitmap_.Height()), Picture());
}

TTimer::TTimer(QObject* parent, std::function<void()> onTick) : QObject(parent), onTick_(std::move(onTick)) {
#ifdef __linux__
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd_ >= 0) {
    auto* notifier = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
      std::uint64_t expirations = 0;
      if (read(timerFd_, &expirations, sizeof expirations) == sizeof expirations) Fire();
    });
    return;
  }
#endif
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, [this] { Fire(); });
}

TTimer::~TTimer() {
  if (timerFd_ >= 0) close(timerFd_);
}

void TTimer::Restart(std::uint32_t intervalMs) {
  schedule_.Restart(tickDue_.value_or(SteadyClock::now()), intervalMs);
  if (schedule_.Ticking()) Schedule();
}

void TTimer::Continue(std::uint32_t intervalMs, SteadyClock::duration nextTickIn) {
  schedule_.Continue(SteadyClock::now(), intervalMs, nextTickIn);
  if (schedule_.Ticking()) Schedule();
}

void TTimer::Pause() {
  if (schedule_.Pause(SteadyClock::now())) Disarm();
}

void TTimer::Resume() {
  if (schedule_.Resume(SteadyClock::now())) Schedule();
}

void TTimer::Disarm() {
#ifdef __linux__
  if (timerFd_ >= 0) {
    const itimerspec never{};
    timerfd_settime(timerFd_, 0, &never, nullptr);
    return;
  }
#endif
  wake_.stop();
}

void TTimer::Schedule() {
#ifdef __linux__
  if (timerFd_ >= 0) {
    // steady_clock is CLOCK_MONOTONIC here; a deadline already past fires at once.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(schedule_.grid().NextWake().time_since_epoch())
            .count();
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // 0 would disarm
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &when, nullptr);
    return;
  }
#endif
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(schedule_.grid().NextWake() - SteadyClock::now());
  wake_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void TTimer::Fire() {
  if (schedule_.Paused()) return;  // a wake-up already on its way when the pause came
  const auto now = SteadyClock::now();
  if (now < schedule_.grid().NextWake()) {  // woken early: wait for the deadline itself
    Schedule();
    return;
  }
  const auto due = schedule_.Take(now);
  if (observer) observer(due, now);
  tickDue_ = due;
  onTick_();  // may restart the grid through the show's timer rule
  tickDue_.reset();
  Schedule();
}

QIcon RunlineIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(IconImage(size)));
  return icon;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setWindowTitle(kCaption);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(RunlineIcon());
  setFont(FormFont());
  setFixedSize(kClientWidth, kClientHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ColorOf(SysColor::clBtnFace));
  setPalette(pal);

  Image1 = new TImage(this);
  Image1->setGeometry(0, 0, kImageWidth, kImageHeight);

  Button2 = new QPushButton("Пуск", this);
  Button2->setGeometry(512, 80, 75, 25);
  Button2->setFocusPolicy(Qt::StrongFocus);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // The button has the focus and would take the arrows to move it on.
  Button2->installEventFilter(this);
  installEventFilter(this);  // and the keys that reach the window itself

  for (int k = 1; k <= kLabelCount; ++k) {
    auto* label = new QLabel(kCaptions[static_cast<std::size_t>(k)], this);
    label->setGeometry(LabelRect(k));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFocusPolicy(Qt::NoFocus);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QString::fromStdString(EffectTip(k)));
    label->installEventFilter(this);
    StaticText[static_cast<std::size_t>(k)] = label;
    ApplyLook(k);
  }

  Timer1 = new TTimer(this, [this] { Timer1Timer(); });

  // The sign opens dark: margin cleared, bitmap black, nothing drawn.
  for (std::size_t i = 0; i < kMarginEnd; ++i) show_.Columns[i] = 0;
  Button2->setFocus();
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

void TForm1::Button2Click() {
  EndPause();
  HandleClick(show_);
  ShowDrawnPicture();
}

void TForm1::PlayEffect(int effect) {
  EndPause();
  TakeOver(show_, SnapshotOfEffect(effect));
  ShowDrawnPicture();
}

int TForm1::CurrentEffect() const { return EffectOfStep(show_.Step); }

void TForm1::NextEffect() {
  const int next = CurrentEffect() + 1;
  if (next <= kLabelCount) PlayEffect(next);
}

void TForm1::PreviousEffect() {
  const int previous = CurrentEffect() - 1;
  if (previous >= 1) PlayEffect(previous);
}

void TForm1::TogglePause() {
  if (Timer1->Paused()) {
    EndPause();
    return;
  }
  if (!Timer1->Enabled()) return;  // nothing plays before the first press
  Timer1->Pause();
  setWindowTitle(QString(kCaption) + kPausedSuffix);
}

void TForm1::EndPause() {
  if (!Timer1->Paused()) return;
  Timer1->Resume();
  setWindowTitle(kCaption);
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
      // Enter presses the focused button as Space does (Qt leaves that to dialogs).
      if (watched == Button2 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        Button2->click();
        return true;
      }
      break;
    }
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

void TForm1::Timer1Timer() {
  HandleTimer(show_);
  ShowDrawnPicture();
}

void TForm1::ShowDrawnPicture() {
  if (show_.DrawCount == shownDrawCount_) return;
  shownDrawCount_ = show_.DrawCount;
  Image1->ShowFrame(show_.Drawn);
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
  QLabel* label = StaticText.at(static_cast<std::size_t>(k));
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, ColorOf(looks_[static_cast<std::size_t>(k)].background));
  pal.setColor(QPalette::WindowText, ColorOf(looks_[static_cast<std::size_t>(k)].text));
  label->setPalette(pal);
}

void TForm1::RestartTimer(std::uint32_t intervalMs) { Timer1->Restart(intervalMs); }

void TForm1::ContinueTimer(std::uint32_t intervalMs, std::uint32_t nextTickInMs) {
  Timer1->Continue(intervalMs, std::chrono::milliseconds(nextTickInMs));
}

void TForm1::SetLabelBackground(int label, SysColor color) {
  looks_.at(static_cast<std::size_t>(label)).background = color;
  ApplyLook(label);
}

void TForm1::SetLabelTextColor(int label, SysColor color) {
  looks_.at(static_cast<std::size_t>(label)).text = color;
  ApplyLook(label);
}

void TForm1::ShowException(std::string_view message) {
  // One box that is not modal: the ticks go on behind it, and a later error
  // replaces the text instead of piling up windows.
  if (!errorBox_) {
    errorBox_ = new QMessageBox(QMessageBox::Critical, kCaption, QString(), QMessageBox::Ok, this);
    errorBox_->setAttribute(Qt::WA_DeleteOnClose);
    errorBox_->setModal(false);
  }
  errorBox_->setText(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
  errorBox_->show();
}

}  // namespace runline
