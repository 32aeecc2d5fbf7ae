/* The running-line show on a chain of MAX7219 8 x 8 LED modules, from an
 * Arduino Uno, Nano, Pro Mini, Mega, Leonardo or Pro Micro, or a bare
 * ATtiny85 on its 16 MHz PLL clock. C on avr-libc alone; build and flash it
 * with the Makefile, which also sets the layout (see runline_max7219.h for
 * the settings; firmware/README.md for the wiring).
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
#include "runline_max7219.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>

#include "runline_player.h"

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

#ifndef F_CPU
#define F_CPU 16000000UL
#endif
#ifndef RUNLINE_TEST_HANG
#define RUNLINE_TEST_HANG 0
#endif

#define FINAL_HOLD_MS 2000u
#define REFRESH_MS 2000u

/* The pins, all on port B. CS is a plain output; SS must be an output too,
 * or the SPI leaves master mode when the pin is pulled low. */
#if defined(__AVR_ATtiny85__)
/* ATtiny85: CS PB0, DIN PB1 (the USI's DO), CLK PB2 (USCK). PB3 and PB4
 * stay free (a Digispark's USB, or a crystal), PB5 stays RESET. No SPI: the
 * USI shifts the bytes out, clocked by the program. */
#define CS_BIT PB0
#define SS_BIT PB0
#define MOSI_BIT PB1
#define SCK_BIT PB2
#elif defined(__AVR_ATmega328P__) || defined(__AVR_ATmega168__)
/* Uno, Nano, Pro Mini: CS D10, DIN D11 (MOSI), CLK D13 (SCK). */
#define CS_BIT PB2
#define SS_BIT PB2
#define MOSI_BIT PB3
#define SCK_BIT PB5
#elif defined(__AVR_ATmega2560__)
/* Mega 2560: CS D53 (SS), DIN D51 (MOSI), CLK D52 (SCK). */
#define CS_BIT PB0
#define SS_BIT PB0
#define MOSI_BIT PB2
#define SCK_BIT PB1
#elif defined(__AVR_ATmega32U4__)
/* Leonardo, Pro Micro: CS D10 (PB6); DIN MOSI and CLK SCK (the ICSP header
 * on a Leonardo, pins 16 and 15 on a Pro Micro). SS (PB0) drives the RX LED. */
#define CS_BIT PB6
#define SS_BIT PB0
#define MOSI_BIT PB2
#define SCK_BIT PB1
#else
#error "runline_max7219: MCU must be atmega328p, atmega168, atmega2560, atmega32u4 or attiny85"
#endif

#if defined(__AVR_ATtiny85__)
/* A millisecond from the 8-bit timer 0 counting F_CPU / 64. */
#if F_CPU != 16000000UL && F_CPU != 8000000UL
#error "runline_max7219: F_CPU on an ATtiny85 must be 16000000UL (PLL) or 8000000UL (internal oscillator)"
#endif
#define TIMER_TOP (F_CPU / 64000 - 1)
#define TIMER_VECTOR TIMER0_COMPA_vect
#else
/* A millisecond from timer 1 counting F_CPU / 8: exact at 8, 12, 16 and
 * 20 MHz alike. */
#if F_CPU % 8000 != 0 || F_CPU / 8000 > 65536 || F_CPU / 8000 < 2
#error "runline_max7219: F_CPU must be a multiple of 8 kHz, from 16 kHz to 524 MHz (8, 12, 16, 20 MHz ...)"
#endif
#define TIMER_TOP (F_CPU / 8000 - 1)
#define TIMER_VECTOR TIMER1_COMPA_vect
#endif

#include "spi_clock.h"

/* A refresh (13 registers in every module) waits when the next frame is due
 * sooner than it takes to send, with room to spare. */
#define REFRESH_ROOM_MS ((uint16_t)(5 + 13ULL * 16 * RUNLINE_MODULES * SPI_BIT_CYCLES / (F_CPU / 1000)))

/* 16 bits: a wait is measured from its start, as an unsigned difference,
 * right across the wrap for any duration a frame can have. */
static volatile uint16_t milliseconds;

ISR(TIMER_VECTOR) { ++milliseconds; }

static uint16_t now_ms(void) {
  uint16_t t;
  cli();
  t = milliseconds;
  sei();
  return t;
}

static void start_clock(void) {
#if defined(__AVR_ATtiny85__)
  /* The full clock even if the fuses still divide it by 8 (as they come). */
  CLKPR = 1 << CLKPCE;
  CLKPR = 0;
  TCCR0A = 1 << WGM01;                /* CTC mode */
  TCCR0B = (1 << CS01) | (1 << CS00); /* F_CPU / 64 */
  OCR0A = TIMER_TOP;
  TIMSK = 1 << OCIE0A;
#else
  TCCR1A = 0;
  TCCR1B = (1 << WGM12) | (1 << CS11); /* CTC mode, F_CPU / 8 */
  OCR1A = TIMER_TOP;
  TIMSK1 = 1 << OCIE1A;
#endif
  sei();
}

#if defined(__AVR_ATtiny85__)
/* The USI in three-wire mode: each bit, one strobe toggles CLK high (the
 * MAX7219 takes DO's bit), the next toggles it low and shifts the next bit
 * onto DO. 5 cycles a bit, 62.5 ns high at 16 MHz (the MAX7219 needs 50). */
static void spi_send(uint8_t b) {
  uint8_t i = 8;
  USIDR = b;
  do {
    USICR = (1 << USIWM0) | (1 << USITC);
#if SPI_WAIT
    __builtin_avr_delay_cycles(SPI_WAIT);
#endif
    USICR = (1 << USIWM0) | (1 << USITC) | (1 << USICLK);
#if SPI_WAIT
    __builtin_avr_delay_cycles(SPI_WAIT);
#endif
  } while (--i);
}
#else
static void spi_send(uint8_t b) {
  SPDR = b;
  while (!(SPSR & (1 << SPIF))) {
  }
}
#endif

/* The digit registers of every module, as last sent: [module][digit - 1]. */
static uint8_t shown[RUNLINE_MODULES][8];

/* One register in every module: chip select low, a word per module (the
 * furthest module's first), and the modules take the words as CS rises. */
static void begin_words(void) { PORTB &= (uint8_t) ~(1 << CS_BIT); }
static void word(uint8_t reg, uint8_t value) {
  spi_send(reg);
  spi_send(value);
}
static void end_words(void) { PORTB |= 1 << CS_BIT; }

static void write_all(uint8_t reg, uint8_t value) {
  uint8_t m = RUNLINE_MODULES;
  begin_words();
  while (m--) word(reg, value);
  end_words();
}

static void send_digits(void) {
  uint8_t d, m;
  for (d = 0; d < 8; ++d) {
    begin_words();
    for (m = RUNLINE_MODULES; m--;) word((uint8_t)(d + 1), shown[m][d]);
    end_words();
  }
}

/* The control registers, then the picture. */
static void refresh(void) {
  write_all(RUNLINE_MAX7219_TEST, 0);
  write_all(RUNLINE_MAX7219_DECODE, 0);
  write_all(RUNLINE_MAX7219_SCAN_LIMIT, 7);
  write_all(RUNLINE_MAX7219_INTENSITY, RUNLINE_INTENSITY);
  send_digits();
  write_all(RUNLINE_MAX7219_SHUTDOWN, 1);
}

static void start_modules(void) {
#if defined(__AVR_ATmega32U4__)
  /* Nothing of the bootloader's USB may raise an interrupt here. */
  UDIEN = 0;
  USBCON = 1 << FRZCLK;
#endif
  DDRB |= (1 << CS_BIT) | (1 << SS_BIT) | (1 << MOSI_BIT) | (1 << SCK_BIT);
  PORTB |= (1 << CS_BIT) | (1 << SS_BIT);
#if !defined(__AVR_ATtiny85__)
  SPCR = (1 << SPE) | (1 << MSTR) | SPI_RATE; /* mode 0, MSB first */
  SPSR = SPI_DOUBLE << SPI2X;
#endif
  refresh(); /* shown[] is all dark yet */
}

/* The watchdog: a hang restarts the board within about a second. After a
 * watchdog reset the watchdog stays on at its shortest timeout (16 ms), for
 * as long as WDRF is set: both are cleared first thing, before the C
 * runtime sets up the RAM, so that the board does not reset again and again
 * before main turns it on for the show. */
#if RUNLINE_TEST_HANG
static uint8_t reset_cause __attribute__((section(".noinit")));
#endif
static void watchdog_off(void) __attribute__((naked, used, section(".init3")));
static void watchdog_off(void) {
#if RUNLINE_TEST_HANG
  reset_cause = MCUSR;
#endif
  MCUSR = 0;
  wdt_disable();
}

#if !RUNLINE_PATTERN
/* Shows a picture of RUNLINE_COLUMNS column bytes (bit r = row r), or for
 * an error the error pattern, the same on every module. */
static void show_frame(const uint8_t *frame, int error) {
  uint8_t m, block[8];
  for (m = 0; m < RUNLINE_MODULES; ++m) {
    if (error) {
      runline_max7219_error(error, block);
    } else {
      runline_max7219_block(frame, m, block);
    }
    runline_max7219_digits(block, shown[m]);
  }
  send_digits();
}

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
  while ((waited = (uint16_t)((now = now_ms()) - due)) < hold) {
    wdt_reset();
    if ((uint16_t)(now - refreshed) >= REFRESH_MS && hold - waited > REFRESH_ROOM_MS) {
      refresh();
      refreshed = now;
    }
    sleep_mode();
  }
}

int main(void) {
  uint16_t due; /* the last frame's deadline */
  wdt_enable(WDTO_1S);
  start_clock();
  start_modules();
  refreshed = due = now_ms();
#if RUNLINE_PATTERN
  {
    uint8_t m, block[8];
    for (m = 0; m < RUNLINE_MODULES; ++m) {
      runline_max7219_pattern(m, block);
      runline_max7219_digits(block, shown[m]);
    }
    send_digits();
    for (;;) {
      wait_until(due, 60000u);
      due += 60000u;
    }
  }
#else
  uint16_t hold = 0; /* how long the last frame stands */
#if RUNLINE_TEST_HANG
  uint16_t start = 0;
#endif
  for (;;) {
    static runline_player player;
    uint16_t ms;
    int result;
    /* A show it refuses, runline_next refuses again and again. */
    runline_open(&player, runline_show, RUNLINE_SHOW_SIZE, read_flash);
    while ((result = runline_next(&player, &ms)) != RUNLINE_END) {
      /* The show starts when its first picture is ready, on a tick of the
       * clock as every later picture: a show that opens on a lit picture
       * takes a while to decode it, and the next must not come sooner. */
      if (!hold) {
        const uint16_t decoded = now_ms();
        while (now_ms() == decoded) sleep_mode();
        due = (uint16_t)(decoded + 1u);
#if RUNLINE_TEST_HANG
        start = due;
#endif
      }
      wait_until(due, hold);
      due += hold;
      if (result == RUNLINE_FRAME) {
        result = 0;
        hold = ms ? ms : FINAL_HOLD_MS; /* 0: the last picture */
      } else {
        hold = 60000u; /* the show cannot be played: the error pattern */
      }
      show_frame(player.frame, result);
      wdt_reset(); /* the show goes on, even when late */
#if RUNLINE_TEST_HANG
      if (!(reset_cause & (1 << WDRF)) && (uint16_t)(due - start) >= RUNLINE_TEST_HANG) {
        for (;;) {
        }
      }
#endif
    }
  }
#endif
}
