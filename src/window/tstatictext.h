// An effect's label: a sunken panel with its caption. The keyboard reaches
// it with Tab after "Пуск" and plays it with Enter or Space (the window
// handles the keys); while it has the focus a dotted frame in its text
// colour stands inside its edge, and without the focus it looks as it
// always did. A click never moves the focus onto it.
#pragma once

#include <QLabel>

namespace runline {

class TStaticText : public QLabel {
 public:
  TStaticText(const QString& caption, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace runline
