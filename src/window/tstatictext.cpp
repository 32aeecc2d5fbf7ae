#include "window/tstatictext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>

namespace runline {

namespace {

class Accessible : public QAccessibleWidget {
 public:
  explicit Accessible(TStaticText* label) : QAccessibleWidget(label, QAccessible::Button) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Label()->text().trimmed();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction() && Label()->pressed) Label()->pressed();
  }

 private:
  TStaticText* Label() const { return static_cast<TStaticText*>(widget()); }
};

QAccessibleInterface* AccessibleOf(const QString&, QObject* object) {
  auto* label = dynamic_cast<TStaticText*>(object);
  return label ? new Accessible(label) : nullptr;
}

}  // namespace

TStaticText::TStaticText(const QString& caption, QWidget* parent) : QFrame(parent), caption_(caption) {
  static const bool factoryInstalled = (QAccessible::installFactory(AccessibleOf), true);
  (void)factoryInstalled;
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

// As a plain label draws its text: inside the frame, half an 'x' in from
// the left, centred in height.
void TStaticText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawFrame(&p);
  QRect caption = contentsRect();
  if (frameWidth() > 0)
    caption.setLeft(caption.left() + fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2);
  style()->drawItemText(&p, caption,
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextForceLeftToRight,
                        palette(), isEnabled(), caption_, foregroundRole());
  if (!hasFocus()) return;
  p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
  p.drawRect(rect().adjusted(2, 2, -3, -3));
}

}  // namespace runline
