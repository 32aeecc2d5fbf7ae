// Writes the program's icon as PNGs for the desktop's icon theme, from the
// same 16 x 16 picture the window uses: runline-icon-png DIR writes
// DIR/runline-N.png for N = 16, 32, 48 and 64.
#include <QImage>
#include <QString>
#include <cstdio>

#include "window/icon_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: runline-icon-png DIR\n");
    return 2;
  }
  for (int size : {16, 32, 48, 64}) {
    const QImage big = runline::IconImage(size);
    const QString path = QString::fromLocal8Bit(argv[1]) + QString("/runline-%1.png").arg(size);
    if (!big.save(path, "PNG")) {
      std::fprintf(stderr, "runline-icon-png: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
