/* The AVR's watchdog for a sign's program (the show, the serial receiver;
 * a sketch or an avr-libc build alike): runline_watchdog_on restarts a
 * board whose program stops feeding it for about a second; elsewhere the
 * watchdogs differ, and these do nothing. Include it in one source of the
 * program. Portable C99 (also C++); MIT licence, see LICENSE.
 *
 * After a watchdog reset the watchdog stays on at its shortest timeout
 * (16 ms) for as long as WDRF is set: both are cleared first thing, in
 * .init3, before the C runtime (or the Arduino core) starts, so that the
 * board does not reset again and again before its program turns it on.
 *
 * RUNLINE_TEST_HANG, for the tests alone: runline_reset_cause keeps MCUSR
 * as the board came out of its last reset. */
#ifndef RUNLINE_WATCHDOG_H
#define RUNLINE_WATCHDOG_H

#ifdef __AVR__
#include <avr/io.h>
#include <avr/wdt.h>
#include <stdint.h>

#ifdef RUNLINE_TEST_HANG
static uint8_t runline_reset_cause __attribute__((section(".noinit"), used));
#endif

static void runline_watchdog_off(void) __attribute__((naked, used, section(".init3")));
static void runline_watchdog_off(void) {
#ifdef RUNLINE_TEST_HANG
  runline_reset_cause = MCUSR;
#endif
  MCUSR = 0;
  wdt_disable();
}

#define runline_watchdog_on() wdt_enable(WDTO_1S)
#define runline_watchdog_feed() wdt_reset()
#else
#define runline_watchdog_on() ((void)0)
#define runline_watchdog_feed() ((void)0)
#endif

#endif /* RUNLINE_WATCHDOG_H */
