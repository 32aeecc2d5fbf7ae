/*
 * Reads the output rate a terminal descriptor holds, as a plain number, through the kernel's
 * termios2 request.
 */
#include "live/termios2_probe.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

// Declared here so no libc terminal header is pulled in beside asm/termbits.h.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace runline::testing {

int OutputBaud(int fd) {
  termios2 tty{};
  // c_ospeed holds the rate itself, such as 250000, not a B-constant; -1 when the request fails.
  return ioctl(fd, TCGETS2, &tty) == 0 ? static_cast<int>(tty.c_ospeed) : -1;
}

}  // namespace runline::testing
