// The main window: the sign, the 19 effect labels and the start button, on a
// Qt timer that obeys the show's timer rule.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>

#include "app/host.h"
#include "app/show.h"
#include "matrix/canvas.h"
#include "matrix/matrix.h"

class QMessageBox;

namespace runline {

// Image1: shows the sign's bitmap pixel for pixel, never smoothed.
class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);
  PixelCanvas& canvas() { return bitmap_; }
  // Image1's bitmap as a Qt image (shares the pixels).
  QImage Picture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PixelCanvas bitmap_{kImageWidth, kImageHeight};
};

class TForm1 : public QWidget, public Host {
 public:
  explicit TForm1(QWidget* parent = nullptr);

  TImage* Image1;
  QPushButton* Button2;
  std::array<QLabel*, kLabelCount + 1> StaticText{};  // StaticText[k] = label k; [0] unused
  QTimer* Timer1;

  void Button2Click();
  void Timer1Timer();

  Show& state() { return show_; }
  // The colour a system colour stands for in this window.
  QColor ColorOf(SysColor c) const;
  SysColor LabelBackground(int k) const { return looks_.at(static_cast<std::size_t>(k)).background; }
  SysColor LabelTextColor(int k) const { return looks_.at(static_cast<std::size_t>(k)).text; }
  QMessageBox* errorBox() const { return errorBox_; }

  void RestartTimer(std::uint32_t intervalMs) override;
  void SetLabelBackground(int label, SysColor color) override;
  void SetLabelTextColor(int label, SysColor color) override;
  Canvas* ImageCanvas() override { return &Image1->canvas(); }
  void ShowException(std::string_view message) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyLook(int k);
  void RepaintIfDrawn();

  Show show_{*this};
  std::array<LabelLook, kLabelCount + 1> looks_ = InitialLabelLooks();
  std::uint64_t shownDrawCount_ = 0;
  QPointer<QMessageBox> errorBox_;
  bool centred_ = false;
};

QIcon RunlineIcon();

}  // namespace runline
