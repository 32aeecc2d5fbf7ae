/* The running-line show on a chain of MAX7219 8 x 8 LED modules, from an
 * Arduino Uno, Nano, Pro Mini, Mega, Leonardo or Pro Micro, or a bare
 * ATtiny85 on its 16 MHz PLL clock. C on avr-libc alone; build and flash it
 * with the Makefile, which also sets the layout (see runline_max7219.h for
 * the settings; sign.h for the pins, firmware/README.md for the wiring).
 * The show's loop is the Max7219 sketch's: runline_max7219_show.h.
 *
 * RUNLINE_PATTERN 1 builds a test pattern instead of the show (see
 * runline_max7219_pattern): each module shows which way up it is and its
 * place in the chain. */
#include "runline_max7219_show.h"
#include "sign.h"

#ifndef RUNLINE_PATTERN
#define RUNLINE_PATTERN 0
#endif
#if !RUNLINE_PATTERN
/* The packed show: runline-export --format packed -o runline_show.h */
#ifndef RUNLINE_SHOW_FILE
#define RUNLINE_SHOW_FILE "runline_show.h"
#endif
#include RUNLINE_SHOW_FILE
#endif

int main(void) {
#if RUNLINE_PATTERN
  runline_max7219_show_pattern();
#else
  runline_max7219_play(runline_show, RUNLINE_SHOW_SIZE);
#endif
}
