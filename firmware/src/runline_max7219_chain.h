/* A chain of MAX7219 modules as a board's program drives it: the digit
 * registers as last sent, the picture, the brightness, and the refresh that
 * writes the control registers and the picture again. Header only, for the
 * show (runline_max7219_show.h) and the serial receiver
 * (runline_max7219_receiver.h), on avr-libc alone (firmware/max7219/sign.h)
 * or with Arduino's SPI library (runline_max7219_spi.h). Portable C99 (also
 * C++); MIT licence, see LICENSE.
 *
 * The board defines, anywhere in the program that includes this:
 *   runline_chain_select()      chip select low (and the bus taken)
 *   runline_chain_word(reg, v)  one module's 16-bit word: its register, then
 *                               the value
 *   runline_chain_deselect()    chip select high: the modules take the words
 *   runline_chain_refresh_ms()  how long runline_chain_refresh takes, in ms,
 *                               with room to spare
 *   runline_board_start()       the pins, the bus and the millisecond clock
 *   runline_board_ms()          milliseconds since the start, wrapping at 16
 *                               bits: measure a wait from its start, as an
 *                               unsigned difference
 *   runline_board_wait()        waits a little: until the next interrupt, or
 *                               at once where the board has other work */
#ifndef RUNLINE_MAX7219_CHAIN_H
#define RUNLINE_MAX7219_CHAIN_H

#include <stdint.h>

#include "runline_max7219.h"

static inline void runline_chain_select(void);
static inline void runline_chain_word(uint8_t reg, uint8_t value);
static inline void runline_chain_deselect(void);
static inline uint16_t runline_chain_refresh_ms(void);
static inline void runline_board_start(void);
static inline uint16_t runline_board_ms(void);
static inline void runline_board_wait(void);

/* The modules' control registers and the picture are written again this
 * often, so that a module powered after the board, or disturbed, comes
 * right by itself. */
#define RUNLINE_REFRESH_MS 2000u

/* The digit registers of every module, as last sent: [module][digit - 1]. */
static uint8_t runline_chain_shown[RUNLINE_CHAIN_ROOM][8];
static uint8_t runline_chain_intensity = RUNLINE_INTENSITY;

/* One register in every module alike. */
static inline void runline_chain_write_all(uint8_t reg, uint8_t value) {
  uint8_t m = RUNLINE_CHAIN_MODULES;
  runline_chain_select();
  while (m--) runline_chain_word(reg, value);
  runline_chain_deselect();
}

/* What module `module` (0: where the data enters) shows next: its 8 columns
 * from the left, bit r = row r. Sent by runline_chain_send. */
static inline void runline_chain_set_block(uint8_t module, const uint8_t block[8]) {
  runline_max7219_digits(block, runline_chain_shown[module]);
}

/* Sends the modules their digits, the furthest module's word first. */
static inline void runline_chain_send(void) {
  uint8_t d, m;
  for (d = 0; d < 8; ++d) {
    runline_chain_select();
    for (m = RUNLINE_CHAIN_MODULES; m--;) runline_chain_word((uint8_t)(d + 1), runline_chain_shown[m][d]);
    runline_chain_deselect();
  }
}

/* Shows a picture of RUNLINE_COLUMNS column bytes (bit r = row r). */
static inline void runline_chain_show_frame(const uint8_t *frame) {
  uint8_t m, block[8];
  for (m = 0; m < RUNLINE_CHAIN_MODULES; ++m) {
    runline_max7219_block(frame, m, block);
    runline_chain_set_block(m, block);
  }
  runline_chain_send();
}

/* The brightness, 0 to 15, now and at every refresh. */
static inline void runline_chain_set_intensity(uint8_t intensity) {
  runline_chain_intensity = intensity;
  runline_chain_write_all(RUNLINE_MAX7219_INTENSITY, intensity);
}

/* The control registers, then the picture. */
static inline void runline_chain_refresh(void) {
  runline_chain_write_all(RUNLINE_MAX7219_TEST, 0);
  runline_chain_write_all(RUNLINE_MAX7219_DECODE, 0);
  runline_chain_write_all(RUNLINE_MAX7219_SCAN_LIMIT, 7);
  runline_chain_write_all(RUNLINE_MAX7219_INTENSITY, runline_chain_intensity);
  runline_chain_send();
  runline_chain_write_all(RUNLINE_MAX7219_SHUTDOWN, 1);
}

/* The board started, and the modules set up for a picture: dark. */
static inline void runline_chain_start(void) {
  runline_board_start();
  runline_chain_refresh();
}

#endif /* RUNLINE_MAX7219_CHAIN_H */
