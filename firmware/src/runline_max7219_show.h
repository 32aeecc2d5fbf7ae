/* The show on a chain of MAX7219 modules: the player's loop, for the
 * Max7219 sketch and firmware/max7219 alike. Header only: the program's one
 * source includes it and a board (runline_max7219_spi.h, or
 * firmware/max7219/sign.h). Portable C99 (also C++); MIT licence, see LICENSE.
 *
 * Each frame is due at the previous frame's deadline plus its duration, so
 * decoding and sending never stretch the show. After the last picture has
 * stood RUNLINE_FINAL_HOLD_MS the show starts again. Every
 * RUNLINE_REFRESH_MS the modules are refreshed when the next picture leaves
 * room. The watchdog restarts a board that hangs within about a second, and
 * a show the player refuses stands as the error pattern
 * (runline_max7219_error), not dark.
 *
 * A ready-made player (firmware/board) may define, before it includes this:
 *   RUNLINE_SHOW_ASIDE()        called at every turn of the wait: its own
 *                               work (the pictures that come over the
 *                               serial port)
 *   RUNLINE_SHOW_FRAME(frame)   shows a picture of the show; by default
 *                               runline_chain_show_frame
 *   RUNLINE_SHOW_READ           the hook that reads the show's bytes
 *
 * RUNLINE_TEST_HANG N, for the tests alone: the program hangs after the
 * first picture due N ms or more into the show, unless the watchdog has
 * just restarted it. */
#ifndef RUNLINE_MAX7219_SHOW_H
#define RUNLINE_MAX7219_SHOW_H

#include <stdint.h>

#include "runline_max7219_chain.h"
#include "runline_player.h"
#include "runline_watchdog.h"

#ifdef __AVR__
#include <avr/pgmspace.h>
#endif

/* How long the error pattern stands before the show is tried again (and
 * refused again), and the test pattern between two looks at the clock: the
 * longest wait the 16-bit clock measures, nearly. */
#define RUNLINE_ERROR_HOLD_MS 60000u

#ifndef RUNLINE_SHOW_ASIDE
#define RUNLINE_SHOW_ASIDE() ((void)0)
#endif
#ifndef RUNLINE_SHOW_FRAME
#define RUNLINE_SHOW_FRAME(frame) runline_chain_show_frame(frame)
#endif
#ifndef RUNLINE_SHOW_READ
#define RUNLINE_SHOW_READ runline_show_read
#endif

/* When the modules were last written whole. */
static uint16_t runline_show_refreshed;

/* Waits until `hold` ms after `due`, refreshing the modules on the way when
 * there is room; each tick of the clock feeds the watchdog, so that a clock
 * that stops restarts the board. */
static inline void runline_show_wait(uint16_t due, uint16_t hold) {
  uint16_t now = runline_board_ms(), fed = now, waited;
  runline_watchdog_feed();
  while ((waited = (uint16_t)(now - due)) < hold) {
    if ((uint16_t)(now - runline_show_refreshed) >= RUNLINE_REFRESH_MS &&
        hold - waited > runline_chain_refresh_ms()) {
      runline_chain_refresh();
      runline_show_refreshed = now;
    }
    runline_board_wait();
    RUNLINE_SHOW_ASIDE();
    if ((now = runline_board_ms()) != fed) {
      runline_watchdog_feed();
      fed = now;
    }
  }
}

/* The watchdog on, the board and the modules started, dark until the next
 * tick of the clock, whose time it returns: the first picture comes a tick
 * later at the soonest, however long the start took. */
static inline uint16_t runline_show_start(void) {
  uint16_t started;
  runline_watchdog_on();
  runline_chain_start();
  started = runline_board_ms();
  while ((runline_show_refreshed = runline_board_ms()) == started) runline_board_wait();
  return runline_show_refreshed;
}

/* The test pattern for good (runline_max7219_pattern): each module shows
 * which way up it is and its place in the chain. Never returns. */
static inline void runline_max7219_show_pattern(void) {
  uint16_t due = runline_show_start();
  uint8_t m, block[8];
  for (m = 0; m < RUNLINE_CHAIN_MODULES; ++m) {
    runline_max7219_pattern(m, block);
    runline_chain_set_block(m, block);
  }
  runline_chain_send();
  for (;;) {
    runline_show_wait(due, RUNLINE_ERROR_HOLD_MS);
    due = (uint16_t)(due + RUNLINE_ERROR_HOLD_MS);
  }
}

/* The show's bytes where the program keeps them: in flash on AVR. */
#ifdef __AVR__
static inline uint8_t runline_show_read(const void *data, runline_offset offset) {
  return pgm_read_byte((const uint8_t *)data + offset);
}
#else
#define runline_show_read runline_read_memory
#endif

/* Plays the packed show of `size` bytes at `show` (runline-export --format
 * packed), again and again. Never returns. */
static inline void runline_max7219_play(const void *show, uint32_t size) {
  static runline_player player;
  uint16_t due = runline_show_start(); /* the last frame's deadline */
  uint16_t hold = 0;                   /* how long the last frame stands */
#ifdef RUNLINE_TEST_HANG
  uint16_t start = 0;
#endif
  for (;;) {
    uint16_t ms = 0; /* set by runline_next; LTO cannot see it */
    int result;
    /* A show it refuses, runline_next refuses again and again. */
    runline_open(&player, show, size, RUNLINE_SHOW_READ);
    while ((result = runline_next(&player, &ms)) != RUNLINE_END) {
      /* The show starts when its first picture is ready, on a tick of the
       * clock as every later picture: a show that opens on a lit picture
       * takes a while to decode it, and the next must not come sooner. */
      if (!hold) {
        const uint16_t decoded = runline_board_ms();
        while ((due = runline_board_ms()) == decoded) runline_board_wait();
#ifdef RUNLINE_TEST_HANG
        start = due;
#endif
      }
      runline_show_wait(due, hold);
      due = (uint16_t)(due + hold);
      if (result == RUNLINE_FRAME) {
        RUNLINE_SHOW_FRAME(player.frame);
        hold = (uint16_t)(ms ? ms : RUNLINE_FINAL_HOLD_MS); /* 0: the last picture */
      } else {
        /* The show cannot be played: the error pattern on every module. */
        uint8_t m, block[8];
        runline_max7219_error(result, block);
        for (m = 0; m < RUNLINE_CHAIN_MODULES; ++m) runline_chain_set_block(m, block);
        runline_chain_send();
        hold = RUNLINE_ERROR_HOLD_MS;
      }
#if defined(RUNLINE_TEST_HANG) && defined(__AVR__)
      if (!(runline_reset_cause & (1 << WDRF)) && (uint16_t)(due - start) >= RUNLINE_TEST_HANG) {
        for (;;) {
        }
      }
#endif
    }
  }
}

#endif /* RUNLINE_MAX7219_SHOW_H */
