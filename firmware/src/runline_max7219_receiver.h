/* The sign shows the pictures that come over a serial port
 * (docs/serial-protocol.md in runline) on a chain of MAX7219 modules: the
 * receiver's loop, for the SerialSign sketch and firmware/serial alike.
 * Header only: the program's one source includes it and a board
 * (runline_max7219_spi.h, or firmware/max7219/sign.h). Portable C99 (also
 * C++); MIT licence, see LICENSE.
 *
 * The bytes that come wait in runline_receiver_ring, [runline_receiver_tail,
 * end), and runline_serial_take finds the frames in them. Each good frame is
 * shown at once; when none has come for RUNLINE_SERIAL_IDLE_AFTER_MS the
 * sign dims and its idle pattern steps along. The board sends nothing. The
 * watchdog restarts the board when the loop stops turning for 1 s.
 *
 * The program defines, besides the board's (runline_max7219_chain.h):
 *   runline_receiver_start()    the serial port started
 *   runline_receiver_end()      puts what has come into the ring after the
 *                               bytes waiting, never onto
 *                               runline_receiver_tail, and returns where
 *                               the bytes end
 *   runline_receiver_wait(end)  waits for a byte after `end`, or the next
 *                               tick of the clock
 *
 * RUNLINE_HANG_AFTER N, for the tests alone: the loop stops turning after N
 * frames. */
#ifndef RUNLINE_MAX7219_RECEIVER_H
#define RUNLINE_MAX7219_RECEIVER_H

#include <stdint.h>

#include "runline_max7219_chain.h"
#include "runline_serial.h"
#include "runline_watchdog.h"

static inline void runline_receiver_start(void);
static inline uint8_t runline_receiver_end(void);
static inline void runline_receiver_wait(uint8_t end);

/* The ring: 8-bit indices wrap with it. It holds a whole frame and what
 * comes while the loop is busy. */
static uint8_t runline_receiver_ring[256];
static uint8_t runline_receiver_tail;

/* The idle pattern: the dot at `column` of the whole chain. */
static inline void runline_receiver_dot(uint16_t column) {
  uint8_t m, block[8];
  for (m = 0; m < RUNLINE_CHAIN_MODULES; ++m) {
    runline_max7219_dot(column, m, block);
    runline_chain_set_block(m, block);
  }
  runline_chain_send();
}

/* Shows what comes, for good. Never returns. */
static inline void runline_max7219_receive(void) {
  static uint8_t frame[RUNLINE_COLUMNS];
  uint16_t good, refreshed, stepped, dot = 0;
  uint8_t idle = 0;
#ifdef RUNLINE_HANG_AFTER
  uint16_t frames = 0;
#endif
  runline_watchdog_on();
  runline_chain_start();
  runline_receiver_start();
  good = refreshed = stepped = runline_board_ms();
  for (;;) {
    const uint8_t end = runline_receiver_end();
    const uint8_t shown = runline_serial_take(runline_receiver_ring, &runline_receiver_tail, end, frame);
    const uint16_t now = runline_board_ms();
    runline_watchdog_feed();
    if (shown) {
      runline_chain_show_frame(frame);
      good = now;
      if (idle) runline_chain_set_intensity(RUNLINE_LAYOUT_INTENSITY);
      idle = 0;
#ifdef RUNLINE_HANG_AFTER
      if (++frames == RUNLINE_HANG_AFTER) {
        for (;;) {
        }
      }
#endif
    } else if (!idle && (uint16_t)(now - good) >= RUNLINE_SERIAL_IDLE_AFTER_MS) {
      /* No good frame for a while: dimmed, a dot steps along the middle row. */
      idle = 1;
      dot = 0;
      stepped = now;
      runline_chain_set_intensity(0);
      runline_receiver_dot(dot);
    } else if (idle && (uint16_t)(now - stepped) >= RUNLINE_SERIAL_IDLE_STEP_MS) {
      stepped = (uint16_t)(stepped + RUNLINE_SERIAL_IDLE_STEP_MS);
      dot = (uint16_t)((dot + 1u) % (8u * RUNLINE_CHAIN_MODULES));
      runline_receiver_dot(dot);
    }
    /* Right after a frame, when the next is furthest away (a sender sends
     * one at least every 800 ms), or while idle. */
    if ((shown || idle) && (uint16_t)(now - refreshed) >= RUNLINE_REFRESH_MS) {
      runline_chain_refresh();
      refreshed = now;
    }
    /* After a frame, more may wait in the ring already. */
    if (!shown) runline_receiver_wait(end);
  }
}

#endif /* RUNLINE_MAX7219_RECEIVER_H */
