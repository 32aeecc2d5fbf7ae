// Image1: the sign's bitmap, shown pixel for pixel and never smoothed.
#pragma once

#include <QImage>
#include <QWidget>
#include <chrono>

#include "matrix/canvas.h"
#include "matrix/columns.h"
#include "matrix/matrix.h"

namespace runline {

class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);
  // Brings the bitmap to this picture (only the LEDs that changed are
  // painted) and asks for a repaint, at most once per screen refresh.
  void ShowFrame(const Frame& frame);
  // Image1's bitmap as a Qt image (shares the pixels).
  QImage Picture() const;
  int paintCount() const { return paintCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void RequestRepaint();

  PixelCanvas bitmap_{kImageWidth, kImageHeight};
  Frame painted_{};
  bool repaintPending_ = false;
  std::chrono::steady_clock::time_point lastPaint_{};
  int paintCount_ = 0;
};

}  // namespace runline
