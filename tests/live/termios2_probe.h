// The rate a terminal sends at, read with the kernel's termios2 apart from
// the program's own code, and apart from <termios.h>, which defines the
// same names.
#pragma once

namespace runline::testing {

// -1 when it cannot be read.
int OutputBaud(int fd);

}  // namespace runline::testing
