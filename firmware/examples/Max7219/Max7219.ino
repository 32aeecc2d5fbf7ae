// The running-line show on a chain of MAX7219 8 x 8 LED modules: an Uno,
// Nano, Pro Mini, Mega, Leonardo or Pro Micro, with the SPI library.
//
// Your sign, set here. README.md in the library's folder (firmware/ in
// runline) has the wiring and the power, tells how PATTERN 1 shows which
// layout your modules need, and how to make runline_show.h with your words.

// The modules: RUNLINE_MODULE_FC16 (blue 4-in-1 strips), _GENERIC (single
// modules with the chip beside the matrix), _PAROLA or _ICSTATION ...
#define RUNLINE_MODULE RUNLINE_MODULE_FC16
// ... or their layout, which wins over the preset (see runline_max7219.h):
// #define RUNLINE_DIGITS RUNLINE_DIGITS_ROWS  // or RUNLINE_DIGITS_COLUMNS
// #define RUNLINE_REVERSE_COLUMNS 0
// #define RUNLINE_REVERSE_ROWS 0
// #define RUNLINE_ENTRY RUNLINE_ENTRY_RIGHT   // the end where DIN enters

#define RUNLINE_MODULES 12                    // 1 to 32
#define RUNLINE_WINDOW RUNLINE_WINDOW_CENTRE  // or _LEFT, _RIGHT
#define RUNLINE_INTENSITY 4                   // 0 to 15
#define RUNLINE_PATTERN 0                     // 1: the test pattern
// The chain's clock at most, up to the MAX7219's 10 MHz: lower it (1000000)
// for more than 16 modules or long wires.
#define RUNLINE_SPI_HZ 8000000

// Chip select: D10, or D53 (SS) on a Mega. DIN goes to MOSI, CLK to SCK.
#if defined(__AVR_ATmega2560__) || defined(__AVR_ATmega1280__)
#define RUNLINE_CS_PIN 53
#else
#define RUNLINE_CS_PIN 10
#endif

#include <SPI.h>
#include <runline_max7219_spi.h>
// The show: runline-export --format packed -o runline_show.h, in this folder.
#include <runline_max7219_show.h>

#include "runline_show.h"

void setup() {}

// The show's own loop, on its deadlines: it never returns.
void loop() {
#if RUNLINE_PATTERN
  runline_max7219_show_pattern();
#else
  runline_max7219_play(runline_show, RUNLINE_SHOW_SIZE);
#endif
}
