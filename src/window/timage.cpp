#include "window/timage.h"

#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace runline {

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
  const auto since = std::chrono::steady_clock::now() - lastPaint_;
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
  lastPaint_ = std::chrono::steady_clock::now();
  ++paintCount_;
  QPainter p(this);
  // No smoothing: on a scaled screen every pixel of the sign stays sharp.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRect(0, 0, bitmap_.Width(), bitmap_.Height()), Picture());
}

}  // namespace runline
