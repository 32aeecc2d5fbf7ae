#include "live/serial_baud.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

// <sys/ioctl.h> would bring glibc's termios with it; the call is all we need.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace runline::live {

int SetArbitraryBaud(int fd, int baud) {
  termios2 tty{};
  if (ioctl(fd, TCGETS2, &tty) != 0) return errno;
  tty.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tty.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tty.c_ispeed = static_cast<speed_t>(baud);
  tty.c_ospeed = static_cast<speed_t>(baud);
  return ioctl(fd, TCSETS2, &tty) == 0 ? 0 : errno;
}

std::optional<int> ReadBaud(int fd) {
  termios2 tty{};
  if (ioctl(fd, TCGETS2, &tty) != 0) return std::nullopt;
  return static_cast<int>(tty.c_ospeed);
}

}  // namespace runline::live
