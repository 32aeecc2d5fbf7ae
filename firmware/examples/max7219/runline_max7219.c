/* The running-line show on an Arduino Uno (ATmega328P, 16 MHz) with twelve
 * chained MAX7219 8 x 8 LED modules: 96 x 8 LEDs, of which the sign uses the
 * top 7 rows. C on avr-libc alone; build and flash with the Makefile.
 *
 * Wiring (module 0 is the left end of the sign; the Uno feeds its DIN, and
 * each module's DOUT feeds the DIN of the module to its right):
 *
 *   MAX7219 module 0   Arduino Uno
 *   VCC                5V
 *   GND                GND
 *   DIN                D11 (PB3, MOSI)
 *   CS                 D10 (PB2)
 *   CLK                D13 (PB5, SCK)
 *
 * Row 7 (the bottom row of the modules) stays dark. Twelve modules draw up to
 * about 3 A with every LED lit at full brightness: power them from a 5 V
 * supply of their own, not through the Uno, and join the grounds.
 *
 * Each frame is due at the previous frame's deadline plus its duration, so
 * decoding and sending never stretch the show. After the last picture has
 * stood for 2 s the show starts again. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "runline_player.h"
/* The packed show: runline-export --format packed -o runline_show.h */
#ifndef RUNLINE_SHOW_FILE
#define RUNLINE_SHOW_FILE "runline_show.h"
#endif
#include RUNLINE_SHOW_FILE

#define MODULES 12
#define INTENSITY 4 /* 0..15 */
#define FINAL_HOLD_MS 2000u
/* Most modules sold as "FC-16" drive a row per digit register, with bit 7 at
 * the module's left; set this to 1 for modules that drive a column per digit
 * (bit 0 at the top). */
#define DIGITS_ARE_COLUMNS 0

#define CS_PIN PB2
#define MOSI_PIN PB3
#define SCK_PIN PB5

enum {
  REG_DIGIT0 = 1,
  REG_DECODE = 9,
  REG_INTENSITY = 10,
  REG_SCAN_LIMIT = 11,
  REG_SHUTDOWN = 12,
  REG_TEST = 15
};

static volatile uint32_t milliseconds;

ISR(TIMER1_COMPA_vect) { ++milliseconds; }

static uint32_t now_ms(void) {
  uint32_t t;
  cli();
  t = milliseconds;
  sei();
  return t;
}

/* A millisecond tick from timer 1: 16 MHz / 64 / 250. */
static void start_clock(void) {
  TCCR1A = 0;
  TCCR1B = (1 << WGM12) | (1 << CS11) | (1 << CS10);
  OCR1A = 249;
  TIMSK1 = 1 << OCIE1A;
  sei();
}

static void spi_send(uint8_t b) {
  SPDR = b;
  while (!(SPSR & (1 << SPIF))) {
  }
}

/* Writes one register in every module; bytes[m] goes to module m. The first
 * word sent ends up in the last module of the chain. */
static void write_register(uint8_t reg, const uint8_t bytes[MODULES]) {
  uint8_t m = MODULES;
  PORTB &= (uint8_t) ~(1 << CS_PIN);
  while (m--) {
    spi_send(reg);
    spi_send(bytes[m]);
  }
  PORTB |= 1 << CS_PIN; /* the modules take the words as CS rises */
}

static void write_all(uint8_t reg, uint8_t value) {
  uint8_t bytes[MODULES], m;
  for (m = 0; m < MODULES; ++m) bytes[m] = value;
  write_register(reg, bytes);
}

static void start_modules(void) {
  DDRB |= (1 << CS_PIN) | (1 << MOSI_PIN) | (1 << SCK_PIN);
  PORTB |= 1 << CS_PIN;
  SPCR = (1 << SPE) | (1 << MSTR); /* mode 0, MSB first */
  SPSR = 1 << SPI2X;               /* 8 MHz; the MAX7219 takes up to 10 */
  write_all(REG_TEST, 0);
  write_all(REG_DECODE, 0);
  write_all(REG_SCAN_LIMIT, 7);
  write_all(REG_INTENSITY, INTENSITY);
  for (uint8_t d = 0; d < 8; ++d) write_all((uint8_t)(REG_DIGIT0 + d), 0);
  write_all(REG_SHUTDOWN, 1);
}

/* Sends the 96 columns of a frame (bit r = row r from the top). */
static void show_frame(const uint8_t *frame) {
  uint8_t bytes[MODULES];
  for (uint8_t d = 0; d < 7 + DIGITS_ARE_COLUMNS; ++d) {
    for (uint8_t m = 0; m < MODULES; ++m) {
      const uint8_t *columns = frame + 8 * m;
#if DIGITS_ARE_COLUMNS
      bytes[m] = (uint8_t)(columns[d] & 0x7F);
#else
      uint8_t row = 0;
      for (uint8_t c = 0; c < 8; ++c) row = (uint8_t)(row << 1 | ((columns[c] >> d) & 1));
      bytes[m] = row;
#endif
    }
    write_register((uint8_t)(REG_DIGIT0 + d), bytes);
  }
}

static uint8_t read_flash(const void *data, runline_offset offset) {
  return pgm_read_byte((const uint8_t *)data + offset);
}

/* Sleeps until the clock reaches `deadline` (the timer wakes it every ms). */
static void wait_until(uint32_t deadline) {
  while ((int32_t)(now_ms() - deadline) < 0) sleep_mode();
}

int main(void) {
  static runline_player player;
  uint32_t deadline;
  start_clock();
  start_modules();
  deadline = now_ms();
  for (;;) {
    uint16_t ms;
    int result = runline_open(&player, runline_show, RUNLINE_SHOW_SIZE, read_flash);
    while (result == RUNLINE_OK && (result = runline_next(&player, &ms)) == RUNLINE_FRAME) {
      wait_until(deadline);
      show_frame(player.frame);
      deadline += ms ? ms : FINAL_HOLD_MS; /* 0: the last picture */
      result = RUNLINE_OK;
    }
    if (result != RUNLINE_END) {
      /* The show cannot be played: stay dark. */
      write_all(REG_SHUTDOWN, 0);
      for (;;) sleep_mode();
    }
  }
}
