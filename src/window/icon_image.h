// The program's icon as a Qt image, enlarged pixel for pixel: one source for
// the window's icon and the desktop theme's files.
#pragma once

#include <QImage>

#include "window/icon.h"

namespace runline {

inline QImage IconImage(int size) {
  QImage icon(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) icon.setPixel(x, y, IconArgb(kIconPixels[y][x]));
  }
  // Whole-number enlargement without filtering: every pixel becomes a sharp square.
  return icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace runline
