/* The running-line show on a chain of MAX7219 8 x 8 LED modules, from an
 * Arduino Uno, Nano, Pro Mini, Mega, Leonardo or Pro Micro, or a bare
 * ATtiny85 on its 16 MHz PLL clock. C on avr-libc alone; build and flash it
 * with the Makefile, which also sets the layout (see runline_max7219.h for
 * the settings; sign.c for the pins, firmware/README.md for the wiring).
 *
 * Each frame is due at the previous frame's deadline plus its duration, so
 * decoding and sending never stretch the show. After the last picture has
 * stood for 2 s the show starts again. Every 2 s the modules' control
 * registers and the picture are written again, so that a module powered
 * after the board, or disturbed, comes right by itself. The watchdog
 * restarts a board that hangs within about a second, and a show the player
 * refuses stands as the error pattern (runline_max7219_error), not dark.
 *
 * RUNLINE_PATTERN 1 builds a test pattern instead of the show (see
 * runline_max7219_pattern): each module shows which way up it is and its
 * place in the chain.
 *
 * RUNLINE_TEST_HANG N, for the tests alone: the program hangs after the
 * first picture due N ms or more into the show, unless the watchdog has
 * just restarted it. */
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>

#include "runline_player.h"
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

#define FINAL_HOLD_MS 2000u
#define REFRESH_MS 2000u

#if !RUNLINE_PATTERN
static uint8_t read_flash(const void *data, runline_offset offset) {
  return pgm_read_byte((const uint8_t *)data + offset);
}
#endif

static uint16_t refreshed; /* when the modules were last written whole */

/* Sleeps until `hold` ms after `due` (the timer wakes it every ms),
 * refreshing the modules on the way when there is room; each tick of the
 * clock feeds the watchdog. */
static void wait_until(uint16_t due, uint16_t hold) {
  uint16_t now, waited;
  while ((waited = (uint16_t)((now = sign_now_ms()) - due)) < hold) {
    wdt_reset();
    if ((uint16_t)(now - refreshed) >= REFRESH_MS && hold - waited > sign_refresh_room_ms()) {
      sign_refresh();
      refreshed = now;
    }
    sleep_mode();
  }
}

int main(void) {
  uint16_t due; /* the last frame's deadline */
  sign_start();
  refreshed = due = sign_now_ms();
#if RUNLINE_PATTERN
  {
    uint8_t m, block[8];
    for (m = 0; m < RUNLINE_MODULES; ++m) {
      runline_max7219_pattern(m, block);
      sign_set_block(m, block);
    }
    sign_send();
    for (;;) {
      wait_until(due, 60000u);
      due += 60000u;
    }
  }
#else
  uint16_t hold = 0; /* how long the last frame stands */
#ifdef RUNLINE_TEST_HANG
  uint16_t start = 0;
#endif
  for (;;) {
    static runline_player player;
    uint16_t ms = 0; /* set by runline_next; LTO cannot see it */
    int result;
    /* A show it refuses, runline_next refuses again and again. */
    runline_open(&player, runline_show, RUNLINE_SHOW_SIZE, read_flash);
    while ((result = runline_next(&player, &ms)) != RUNLINE_END) {
      /* The show starts when its first picture is ready, on a tick of the
       * clock as every later picture: a show that opens on a lit picture
       * takes a while to decode it, and the next must not come sooner. */
      if (!hold) {
        const uint16_t decoded = sign_now_ms();
        while (sign_now_ms() == decoded) sleep_mode();
        due = (uint16_t)(decoded + 1u);
#ifdef RUNLINE_TEST_HANG
        start = due;
#endif
      }
      wait_until(due, hold);
      due += hold;
      if (result == RUNLINE_FRAME) {
        sign_show_frame(player.frame);
        hold = ms ? ms : FINAL_HOLD_MS; /* 0: the last picture */
      } else {
        /* The show cannot be played: the error pattern on every module. */
        uint8_t m, block[8];
        runline_max7219_error(result, block);
        for (m = 0; m < RUNLINE_MODULES; ++m) sign_set_block(m, block);
        sign_send();
        hold = 60000u;
      }
      wdt_reset(); /* the show goes on, even when late */
#ifdef RUNLINE_TEST_HANG
      if (!(sign_reset_cause & (1 << WDRF)) && (uint16_t)(due - start) >= RUNLINE_TEST_HANG) {
        for (;;) {
        }
      }
#endif
    }
  }
#endif
}
