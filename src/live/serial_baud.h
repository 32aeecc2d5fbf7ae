// The kernel's arbitrary serial rate (termios2 with BOTHER), for a rate the
// terminal's named ones lack. Apart from live/serial_port.cpp because its
// headers (<asm/termbits.h>) and <termios.h> define the same names.
#pragma once

#include <optional>

namespace runline::live {

// Sets the terminal `fd` to `baud` both ways, keeping its other settings;
// 0, or the errno.
int SetArbitraryBaud(int fd, int baud);
// The rate `fd` sends at, as the kernel reads it back; none on a failure.
std::optional<int> ReadBaud(int fd);

}  // namespace runline::live
