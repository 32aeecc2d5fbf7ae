// An effect's label: a sunken panel with its caption, drawn as the toolkit
// draws a plain label. The keyboard reaches it with Tab after "Пуск" and
// plays it with Enter or Space (the window handles the keys); while it has
// the focus a dotted frame in its text colour stands inside its edge, and
// without the focus it looks as it always did. A click never moves the
// focus onto it. Screen readers see a button named by its caption.
//
// Not a QLabel: a label that takes the focus lays its caption out as a
// document, which draws it larger and costs the window's start a few
// milliseconds per label.
#pragma once

#include <QFrame>
#include <QString>
#include <functional>

namespace runline {

class TStaticText : public QFrame {
 public:
  TStaticText(const QString& caption, QWidget* parent);

  const QString& text() const { return caption_; }
  // What Enter, Space and a screen reader's "press" do.
  std::function<void()> pressed;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

}  // namespace runline
