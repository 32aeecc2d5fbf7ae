#include "window/tstatictext.h"

#include <QPainter>
#include <QStyle>

namespace runline {

TStaticText::TStaticText(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setAutoFillBackground(true);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

// Drawn as the toolkit draws a label that takes no focus: given a focus
// policy, it would lay the caption out as a document, a little larger.
void TStaticText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawFrame(&p);
  QRect caption = contentsRect();
  if (frameWidth() > 0)
    caption.setLeft(caption.left() + fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2);
  style()->drawItemText(&p, caption,
                        static_cast<int>(alignment()) | Qt::TextExpandTabs | Qt::TextForceLeftToRight,
                        palette(), isEnabled(), text(), foregroundRole());
  if (!hasFocus()) return;
  p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
  p.drawRect(rect().adjusted(2, 2, -3, -3));
}

}  // namespace runline
