/* The sign as a chain of MAX7219 8 x 8 LED modules: which picture columns
 * each module shows and what its digit registers hold for them.
 * Header only, so that a sketch or the compiler's command line can make the
 * settings below before it is included. Portable C99 (also C++); MIT
 * licence, see LICENSE.
 *
 * The module model. Seen from the front with the sign upright, digit
 * register d (1 to 8) of a module holds 8 bits:
 *   RUNLINE_DIGITS_ROWS     digit d lights row d - 1 from the top, and bit b
 *                           the column 7 - b from the left (bit 7 at the left);
 *   RUNLINE_DIGITS_COLUMNS  digit d lights column d - 1 from the left, and
 *                           bit b the row b from the top;
 * RUNLINE_REVERSE_COLUMNS 1 mirrors that left to right, RUNLINE_REVERSE_ROWS 1
 * top to bottom. RUNLINE_ENTRY names the end of the sign where the board's
 * DIN enters the chain: module 0 is there, and the data passes on from module
 * to module towards the other end. The sign's 7 rows are the top 7 of 8.
 *
 * The settings and their defaults:
 *   RUNLINE_MODULE      RUNLINE_MODULE_FC16: a preset of the next four
 *                       (_FC16, _GENERIC, _PAROLA, _ICSTATION); any of the
 *                       four set as well wins over the preset
 *   RUNLINE_DIGITS      RUNLINE_DIGITS_ROWS or RUNLINE_DIGITS_COLUMNS
 *   RUNLINE_REVERSE_COLUMNS, RUNLINE_REVERSE_ROWS   0 or 1
 *   RUNLINE_ENTRY       RUNLINE_ENTRY_LEFT or RUNLINE_ENTRY_RIGHT
 *   RUNLINE_MODULES     12: 1 to 32 modules in the chain, on every board
 *                       (an ATtiny85's 512 bytes of RAM take all 32)
 *   RUNLINE_WINDOW      RUNLINE_WINDOW_CENTRE (_LEFT, _RIGHT): with fewer than
 *                       12 modules, which part of the 96 columns they show;
 *                       with more, where the 96 columns stand among them (the
 *                       rest stay dark)
 *   RUNLINE_INTENSITY   4: the brightness, 0 to 15
 *   RUNLINE_SPI_HZ      8000000: the fastest clock the chain's CLK may take,
 *                       up to the MAX7219's 10 MHz; lower for chains past 16
 *                       modules or long wires (the board takes the fastest
 *                       clock it can make that is not above it)
 *
 * Sending: a register is written in every module under one chip select, one
 * 16-bit word (register, value) per module; the first word sent ends up in
 * the module furthest from the board, so send module RUNLINE_MODULES - 1
 * first and module 0 last. The modules take the words as CS rises. */
#ifndef RUNLINE_MAX7219_H
#define RUNLINE_MAX7219_H

#include <stdint.h>

#include "runline_player.h"
#include "runline_settings.h"

/* The presets: their one table is runline_settings.h's, which make and
 * runline's C++ side read too. All four are fed at the right end when
 * upright. */
#ifndef RUNLINE_MODULE
#define RUNLINE_MODULE RUNLINE_MODULE_FC16
#endif
#if RUNLINE_MODULE < 1 || RUNLINE_MODULE > RUNLINE_MODULE_PRESETS
#error "RUNLINE_MODULE: RUNLINE_MODULE_FC16, _GENERIC, _PAROLA or _ICSTATION"
#endif
#define RUNLINE_PRESET_DIGITS RUNLINE_PRESET_DIGITS_OF(RUNLINE_MODULE)
#define RUNLINE_PRESET_REVERSE_COLUMNS RUNLINE_PRESET_REVERSE_COLUMNS_OF(RUNLINE_MODULE)
#define RUNLINE_PRESET_REVERSE_ROWS RUNLINE_PRESET_REVERSE_ROWS_OF(RUNLINE_MODULE)
#define RUNLINE_PRESET_ENTRY RUNLINE_ENTRY_RIGHT

#ifndef RUNLINE_DIGITS
#define RUNLINE_DIGITS RUNLINE_PRESET_DIGITS
#endif
#ifndef RUNLINE_REVERSE_COLUMNS
#define RUNLINE_REVERSE_COLUMNS RUNLINE_PRESET_REVERSE_COLUMNS
#endif
#ifndef RUNLINE_REVERSE_ROWS
#define RUNLINE_REVERSE_ROWS RUNLINE_PRESET_REVERSE_ROWS
#endif
#ifndef RUNLINE_ENTRY
#define RUNLINE_ENTRY RUNLINE_PRESET_ENTRY
#endif
#ifndef RUNLINE_MODULES
#define RUNLINE_MODULES 12
#endif
#ifndef RUNLINE_WINDOW
#define RUNLINE_WINDOW RUNLINE_WINDOW_CENTRE
#endif
#ifndef RUNLINE_INTENSITY
#define RUNLINE_INTENSITY 4
#endif
#ifndef RUNLINE_SPI_HZ
#define RUNLINE_SPI_HZ 8000000
#endif

#if RUNLINE_DIGITS != RUNLINE_DIGITS_ROWS && RUNLINE_DIGITS != RUNLINE_DIGITS_COLUMNS
#error "RUNLINE_DIGITS: RUNLINE_DIGITS_ROWS or RUNLINE_DIGITS_COLUMNS"
#endif
#if (RUNLINE_REVERSE_COLUMNS != 0 && RUNLINE_REVERSE_COLUMNS != 1) || \
    (RUNLINE_REVERSE_ROWS != 0 && RUNLINE_REVERSE_ROWS != 1)
#error "RUNLINE_REVERSE_COLUMNS and RUNLINE_REVERSE_ROWS: 0 or 1"
#endif
#if RUNLINE_ENTRY != RUNLINE_ENTRY_LEFT && RUNLINE_ENTRY != RUNLINE_ENTRY_RIGHT
#error "RUNLINE_ENTRY: RUNLINE_ENTRY_LEFT or RUNLINE_ENTRY_RIGHT"
#endif
#if RUNLINE_MODULES < 1 || RUNLINE_MODULES > 32
#error "RUNLINE_MODULES: 1 to 32 modules"
#endif
#if RUNLINE_INTENSITY < 0 || RUNLINE_INTENSITY > 15
#error "RUNLINE_INTENSITY: 0 to 15"
#endif
#if RUNLINE_SPI_HZ < 1 || RUNLINE_SPI_HZ > 10000000
#error "RUNLINE_SPI_HZ: 1 to 10000000 (the MAX7219 takes 10 MHz at most)"
#endif

/* The picture column at the sign's left end: negative when the modules are
 * wider than the picture. */
#if RUNLINE_WINDOW == RUNLINE_WINDOW_LEFT
#define RUNLINE_FIRST_COLUMN 0
#elif RUNLINE_WINDOW == RUNLINE_WINDOW_CENTRE
#define RUNLINE_FIRST_COLUMN ((RUNLINE_COLUMNS - 8 * RUNLINE_MODULES) / 2)
#elif RUNLINE_WINDOW == RUNLINE_WINDOW_RIGHT
#define RUNLINE_FIRST_COLUMN (RUNLINE_COLUMNS - 8 * RUNLINE_MODULES)
#else
#error "RUNLINE_WINDOW: RUNLINE_WINDOW_LEFT, RUNLINE_WINDOW_CENTRE or RUNLINE_WINDOW_RIGHT"
#endif
/* Up to 12 modules show columns of the picture only; more read no column
 * beyond it either, since runline_max7219_block leaves those dark. */
#if RUNLINE_MODULES <= RUNLINE_COLUMNS / 8 && \
    (RUNLINE_FIRST_COLUMN < 0 || RUNLINE_FIRST_COLUMN + 8 * RUNLINE_MODULES > RUNLINE_COLUMNS)
#error "runline_max7219.h: the window reaches beyond the picture"
#endif

/* The layout as the code below reads it: the settings above, constants
 * the compiler folds; or, with RUNLINE_LAYOUT_AT_RUN_TIME 1 (a ready-made
 * player, firmware/board), runline_layout, which the program sets from the
 * settings block (runline_settings.h) before it starts the chain, the
 * settings above then unused. */
#ifndef RUNLINE_LAYOUT_AT_RUN_TIME
#define RUNLINE_LAYOUT_AT_RUN_TIME 0
#endif
#if RUNLINE_LAYOUT_AT_RUN_TIME
typedef struct {
  uint8_t modules;      /* 1 to 32 */
  uint8_t flags;        /* RUNLINE_SETTINGS_COLUMNS ... _ENTRY_LEFT */
  uint8_t intensity;    /* 0 to 15 */
  int16_t first_column; /* as RUNLINE_FIRST_COLUMN */
} runline_max7219_layout;
static runline_max7219_layout runline_layout;
#define RUNLINE_CHAIN_MODULES runline_layout.modules
#define RUNLINE_CHAIN_ROOM RUNLINE_SETTINGS_MAX_MODULES
#define RUNLINE_LAYOUT_FIRST_COLUMN runline_layout.first_column
#define RUNLINE_LAYOUT_ENTRY_LEFT (runline_layout.flags & RUNLINE_SETTINGS_ENTRY_LEFT)
#define RUNLINE_LAYOUT_REVERSE_COLUMNS (runline_layout.flags & RUNLINE_SETTINGS_REVERSE_COLUMNS)
#define RUNLINE_LAYOUT_REVERSE_ROWS (runline_layout.flags & RUNLINE_SETTINGS_REVERSE_ROWS)
#define RUNLINE_LAYOUT_COLUMNS (runline_layout.flags & RUNLINE_SETTINGS_COLUMNS)
#define RUNLINE_LAYOUT_INTENSITY runline_layout.intensity
#else
#define RUNLINE_CHAIN_MODULES RUNLINE_MODULES
#define RUNLINE_CHAIN_ROOM RUNLINE_MODULES
#define RUNLINE_LAYOUT_FIRST_COLUMN RUNLINE_FIRST_COLUMN
#define RUNLINE_LAYOUT_ENTRY_LEFT (RUNLINE_ENTRY == RUNLINE_ENTRY_LEFT)
#define RUNLINE_LAYOUT_REVERSE_COLUMNS RUNLINE_REVERSE_COLUMNS
#define RUNLINE_LAYOUT_REVERSE_ROWS RUNLINE_REVERSE_ROWS
#define RUNLINE_LAYOUT_COLUMNS (RUNLINE_DIGITS == RUNLINE_DIGITS_COLUMNS)
#define RUNLINE_LAYOUT_INTENSITY RUNLINE_INTENSITY
#endif

/* The registers of a MAX7219 besides digits 1 to 8 (registers 1 to 8). */
enum {
  RUNLINE_MAX7219_DECODE = 9,
  RUNLINE_MAX7219_INTENSITY = 10,
  RUNLINE_MAX7219_SCAN_LIMIT = 11,
  RUNLINE_MAX7219_SHUTDOWN = 12,
  RUNLINE_MAX7219_TEST = 15
};

/* Where module `module` (0: where the data enters) stands, counted in
 * modules from the sign's left end. */
static inline uint8_t runline_max7219_position(uint8_t module) {
  return (uint8_t)(RUNLINE_LAYOUT_ENTRY_LEFT ? module : RUNLINE_CHAIN_MODULES - 1 - module);
}

/* The LED block that module `module` (0: where the data enters) shows of a
 * picture of RUNLINE_COLUMNS column bytes: its 8 columns from the left, bit
 * r = the row r from the top. The 8th row and columns beyond the picture
 * stay dark. */
static inline void runline_max7219_block(const uint8_t *frame, uint8_t module, uint8_t block[8]) {
  const int16_t first = (int16_t)(8 * runline_max7219_position(module) + RUNLINE_LAYOUT_FIRST_COLUMN);
  uint8_t c;
  for (c = 0; c < 8; ++c) {
    const int16_t x = (int16_t)(first + c);
    block[c] = (uint8_t)(x >= 0 && x < RUNLINE_COLUMNS ? frame[x] & 0x7F : 0);
  }
}

/* A pattern that tells which way up a module is and where it stands in the
 * chain: three LEDs along the top edge from the top-left corner, and its
 * place counted from 1 (the module the board feeds) in binary along the
 * bottom row, 1 at the right, 32 at the third column. */
static inline void runline_max7219_pattern(uint8_t module, uint8_t block[8]) {
  const uint8_t place = (uint8_t)(module + 1);
  uint8_t c;
  for (c = 0; c < 8; ++c) {
    block[c] = (uint8_t)((c < 3 ? 0x01 : 0) | (c >= 2 && (place >> (7 - c)) & 1 ? 0x80 : 0));
  }
}

/* The picture a board shows when the player refuses its show (runline_open
 * or runline_next returned `error`, RUNLINE_ERR_MAGIC to RUNLINE_ERR_SIZE),
 * the same on every module: a cross over the 7 rows the show uses, and the
 * error's number (-error: 1 to 6) in binary along the bottom row, which the
 * show never lights, 1 at the right as the test pattern counts. */
static inline void runline_max7219_error(int error, uint8_t block[8]) {
  const uint8_t number = (uint8_t)-error;
  uint8_t c, down = 0x01, up = 0x40, bit = 0x80; /* row c, row 6 - c, the number's bit 7 - c */
  for (c = 0; c < 8; ++c) {
    block[c] = (uint8_t)(((down | up) & 0x7F) | (number & bit ? 0x80 : 0));
    down = (uint8_t)(down << 1);
    up = (uint8_t)(up >> 1);
    bit = (uint8_t)(bit >> 1);
  }
}

/* A receiver's idle pattern (firmware/serial, SerialSign): one LED in the
 * middle row of the sign, at `column` counted from the left end of all
 * 8 x RUNLINE_MODULES columns; module `module`'s block of it. */
static inline void runline_max7219_dot(uint16_t column, uint8_t module, uint8_t block[8]) {
  const uint16_t first = (uint16_t)(8 * runline_max7219_position(module));
  uint8_t c;
  for (c = 0; c < 8; ++c) block[c] = (uint8_t)(first + c == column ? 1 << 3 : 0);
}

/* The values of digit registers 1 to 8 (digits[0] to digits[7]) that light
 * a block as described above, under the module model. */
static inline void runline_max7219_digits(const uint8_t block[8], uint8_t digits[8]) {
  uint8_t i, j;
  for (i = 0; i < 8; ++i) digits[i] = 0;
  /* i: the column counted from the side where the model starts. */
  for (i = 0; i < 8; ++i) {
    uint8_t bits = block[RUNLINE_LAYOUT_REVERSE_COLUMNS ? 7 - i : i];
    if (RUNLINE_LAYOUT_REVERSE_ROWS) {
      bits = (uint8_t)((bits & 0xF0) >> 4 | (bits & 0x0F) << 4);
      bits = (uint8_t)((bits & 0xCC) >> 2 | (bits & 0x33) << 2);
      bits = (uint8_t)((bits & 0xAA) >> 1 | (bits & 0x55) << 1);
    }
    /* Now bit j is the LED of row j counted from the model's top. */
    if (RUNLINE_LAYOUT_COLUMNS) {
      digits[i] = bits;
    } else {
      /* Row j's digit takes this column as its bit 7 - i. */
      for (j = 0; j < 8; ++j) {
        digits[j] = (uint8_t)(digits[j] << 1 | (bits & 1));
        bits = (uint8_t)(bits >> 1);
      }
    }
  }
}

#endif /* RUNLINE_MAX7219_H */
