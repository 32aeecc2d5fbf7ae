/* The sign as an AVR board sees it: a chain of MAX7219 modules on the SPI
 * (an ATtiny85's USI) and a millisecond clock. What the avr-libc programs
 * for the sign (firmware/max7219, firmware/serial) share; the layout and
 * the settings are runline_max7219.h's. */
#ifndef RUNLINE_SIGN_H
#define RUNLINE_SIGN_H

#include <stdint.h>

#include "runline_max7219.h"

/* Turns the watchdog on (a board that does not call wdt_reset for 1 s
 * restarts), starts the clock (interrupts on), sets up the pins and the
 * SPI at SPI_HZ, and the modules for a picture, dark. */
void sign_start(void);

/* How long sign_refresh takes at SPI_HZ, in ms, with room to spare: a
 * program refreshes only when its next picture is due no sooner. */
uint16_t sign_refresh_room_ms(void);

#ifdef RUNLINE_TEST_HANG
/* For the tests alone: MCUSR as the board came out of its last reset. */
extern uint8_t sign_reset_cause;
#endif

/* Milliseconds since sign_start, wrapping at 16 bits: measure a wait from
 * its start, as an unsigned difference. */
uint16_t sign_now_ms(void);

/* What module `module` (0: where the data enters) shows next: its 8
 * columns from the left, bit r = row r. Sent by sign_send. */
void sign_set_block(uint8_t module, const uint8_t block[8]);

/* Sends the modules their blocks. */
void sign_send(void);

/* Shows a picture of RUNLINE_COLUMNS column bytes (bit r = row r). */
void sign_show_frame(const uint8_t *frame);

/* The brightness, 0 to 15, now and at every refresh; RUNLINE_INTENSITY
 * after sign_start. */
void sign_set_intensity(uint8_t intensity);

/* Writes the modules' control registers and the picture again, so that a
 * module powered after the board, or disturbed, comes right. */
void sign_refresh(void);

/* One register in every module alike. */
void sign_write_all(uint8_t reg, uint8_t value);

#endif /* RUNLINE_SIGN_H */
