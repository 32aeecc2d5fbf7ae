/* The sign's settings: the module presets, and the block a ready-made player
 * (firmware/board) finds in flash after itself, with the settings and the
 * show. One table for the sketches, the make builds (max7219/layout.mk reads
 * the presets' names from here) and runline's C++ side, which writes the
 * block. Portable C99 (also C++); MIT licence, see LICENSE.
 *
 * The block starts at the first flash page boundary after the player's
 * image (its text and data as written to flash), and holds, little-endian:
 *   0   the magic "RLSB"
 *   4   the block's version: RUNLINE_SETTINGS_VERSION
 *   5   flags: RUNLINE_SETTINGS_COLUMNS (digit registers drive columns, not
 *       rows), _REVERSE_COLUMNS, _REVERSE_ROWS, _ENTRY_LEFT (the board feeds
 *       the chain's left end, not its right), _PATTERN (the test pattern in
 *       place of the show)
 *   6   the preset the flags came from: RUNLINE_MODULE_FC16 ... (0: none);
 *       the player goes by the flags alone
 *   7   the modules in the chain: 1 to 32
 *   8   the window: RUNLINE_WINDOW_LEFT, _CENTRE or _RIGHT
 *   9   the intensity: 0 to 15
 *   10  two bytes, 0
 *   12  the show's length in bytes, 32 bits (0 with the test pattern)
 *   16  the packed show (runline-export --format packed)
 *   then the CRC-16/MCRF4XX of every byte before it (the serial frames'
 *   checksum, runline_serial.h), 16 bits.
 * A block that fails any check is not played: the error pattern stands,
 * numbered RUNLINE_SETTINGS_ERROR. */
#ifndef RUNLINE_SETTINGS_H
#define RUNLINE_SETTINGS_H

/* The settings' values; none is 0, so that a misspelt name (which the
 * preprocessor reads as 0) stops the build. */
#define RUNLINE_DIGITS_ROWS 1
#define RUNLINE_DIGITS_COLUMNS 2
#define RUNLINE_ENTRY_LEFT 1
#define RUNLINE_ENTRY_RIGHT 2
#define RUNLINE_WINDOW_LEFT 1
#define RUNLINE_WINDOW_CENTRE 2
#define RUNLINE_WINDOW_RIGHT 3

/* The module presets, from the module diagrams of the MD_MAX72XX library's
 * documentation (the library's README.md names the pages), all fed at the
 * right end when upright. One line each:
 *   RUNLINE_PRESET_n  (name, what a digit register drives, reverse columns,
 *                     reverse rows)
 * RUNLINE_MODULE_NAME etc. pick a field of one (RUNLINE_PRESET_FIELDS(n)). */
#define RUNLINE_MODULE_FC16 1
#define RUNLINE_MODULE_GENERIC 2
#define RUNLINE_MODULE_PAROLA 3
#define RUNLINE_MODULE_ICSTATION 4
#define RUNLINE_MODULE_PRESETS 4
/* Blue 4-in-1 strips (FC-16 on the board): a row per digit, DP at the left. */
#define RUNLINE_PRESET_1 (fc16, RUNLINE_DIGITS_ROWS, 0, 0)
/* Single modules with the DIP chip beside the matrix, chip at the top: a
 * column per digit, digit 1 at the right, DP at the top. */
#define RUNLINE_PRESET_2 (generic, RUNLINE_DIGITS_COLUMNS, 1, 1)
/* A row per digit, segment G (bit 0) at the left. */
#define RUNLINE_PRESET_3 (parola, RUNLINE_DIGITS_ROWS, 1, 0)
/* A row per digit, digit 1 at the bottom, segment G at the left. */
#define RUNLINE_PRESET_4 (icstation, RUNLINE_DIGITS_ROWS, 1, 1)

#define RUNLINE_CAT_(a, b) a##b
#define RUNLINE_CAT(a, b) RUNLINE_CAT_(a, b)
#define RUNLINE_PRESET_FIELDS(n) RUNLINE_CAT(RUNLINE_PRESET_, n)
#define RUNLINE_PICK_NAME_(name, digits, columns, rows) #name
#define RUNLINE_PICK_DIGITS_(name, digits, columns, rows) digits
#define RUNLINE_PICK_COLUMNS_(name, digits, columns, rows) columns
#define RUNLINE_PICK_ROWS_(name, digits, columns, rows) rows
#define RUNLINE_PICK_(pick, fields) pick fields
/* Preset n's fields (n a number, or a macro that expands to one). */
#define RUNLINE_PRESET_NAME(n) RUNLINE_PICK_(RUNLINE_PICK_NAME_, RUNLINE_PRESET_FIELDS(n))
#define RUNLINE_PRESET_DIGITS_OF(n) RUNLINE_PICK_(RUNLINE_PICK_DIGITS_, RUNLINE_PRESET_FIELDS(n))
#define RUNLINE_PRESET_REVERSE_COLUMNS_OF(n) RUNLINE_PICK_(RUNLINE_PICK_COLUMNS_, RUNLINE_PRESET_FIELDS(n))
#define RUNLINE_PRESET_REVERSE_ROWS_OF(n) RUNLINE_PICK_(RUNLINE_PICK_ROWS_, RUNLINE_PRESET_FIELDS(n))

/* The block. */
#define RUNLINE_SETTINGS_MAGIC "RLSB"
#define RUNLINE_SETTINGS_VERSION 1
#define RUNLINE_SETTINGS_HEADER_BYTES 16
#define RUNLINE_SETTINGS_CRC_BYTES 2
#define RUNLINE_SETTINGS_COLUMNS 0x01
#define RUNLINE_SETTINGS_REVERSE_COLUMNS 0x02
#define RUNLINE_SETTINGS_REVERSE_ROWS 0x04
#define RUNLINE_SETTINGS_ENTRY_LEFT 0x08
#define RUNLINE_SETTINGS_PATTERN 0x10
#define RUNLINE_SETTINGS_FLAGS 0x1F
#define RUNLINE_SETTINGS_MAX_MODULES 32
#define RUNLINE_SETTINGS_MAX_INTENSITY 15
/* The error pattern's number for a block that fails its checks: one more
 * than the player's own (runline_player.h). */
#define RUNLINE_SETTINGS_ERROR 7

/* The offsets of the fields, as above. */
enum {
  RUNLINE_SETTINGS_AT_VERSION = 4,
  RUNLINE_SETTINGS_AT_FLAGS = 5,
  RUNLINE_SETTINGS_AT_PRESET = 6,
  RUNLINE_SETTINGS_AT_MODULES = 7,
  RUNLINE_SETTINGS_AT_WINDOW = 8,
  RUNLINE_SETTINGS_AT_INTENSITY = 9,
  RUNLINE_SETTINGS_AT_SHOW_BYTES = 12
};

#endif /* RUNLINE_SETTINGS_H */
