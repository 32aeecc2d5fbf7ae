/* The sign as an AVR board sees it: see sign.h. The pins are the board's
 * SPI pins (firmware/README.md's wiring table); a millisecond comes from
 * timer 1 (timer 0 on an ATtiny85); the chain's clock from SPI_HZ
 * (spi_clock.h). */
#include "sign.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/wdt.h>
#include <stdint.h>

#ifndef F_CPU
#define F_CPU 16000000UL
#endif

#include "spi_clock.h"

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
#error "sign.c: MCU must be atmega328p, atmega168, atmega2560, atmega32u4 or attiny85"
#endif

#if defined(__AVR_ATtiny85__)
/* A millisecond from the 8-bit timer 0 counting F_CPU / 64. */
#if F_CPU != 16000000UL && F_CPU != 8000000UL
#error "sign.c: F_CPU on an ATtiny85 must be 16000000UL (PLL) or 8000000UL (internal oscillator)"
#endif
#define TIMER_TOP (F_CPU / 64000 - 1)
#define TIMER_VECTOR TIMER0_COMPA_vect
#else
/* A millisecond from timer 1 counting F_CPU / 8: exact at 8, 12, 16 and
 * 20 MHz alike. */
#if F_CPU % 8000 != 0 || F_CPU / 8000 > 65536 || F_CPU / 8000 < 2
#error "sign.c: F_CPU must be a multiple of 8 kHz, from 16 kHz to 524 MHz (8, 12, 16, 20 MHz ...)"
#endif
#define TIMER_TOP (F_CPU / 8000 - 1)
#define TIMER_VECTOR TIMER1_COMPA_vect
#endif

/* A refresh (13 registers in every module) takes this long to send, with
 * room to spare. */
#define REFRESH_ROOM_MS ((uint16_t)(5 + 13ULL * 16 * RUNLINE_MODULES * SPI_BIT_CYCLES / (F_CPU / 1000)))

static volatile uint16_t milliseconds;

ISR(TIMER_VECTOR) { ++milliseconds; }

uint16_t sign_now_ms(void) {
  uint16_t t;
  const uint8_t sreg = SREG;
  cli();
  t = milliseconds;
  SREG = sreg;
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
 * onto DO. 5 cycles a bit, 62.5 ns high at 16 MHz (the MAX7219 needs 50),
 * and SPI_WAIT more after each edge for a slower SPI_HZ. */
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
static uint8_t intensity = RUNLINE_INTENSITY;

/* One register in every module: chip select low, a word per module (the
 * furthest module's first), and the modules take the words as CS rises. */
static void begin_words(void) { PORTB &= (uint8_t) ~(1 << CS_BIT); }
static void word(uint8_t reg, uint8_t value) {
  spi_send(reg);
  spi_send(value);
}
static void end_words(void) { PORTB |= 1 << CS_BIT; }

void sign_write_all(uint8_t reg, uint8_t value) {
  uint8_t m = RUNLINE_MODULES;
  begin_words();
  while (m--) word(reg, value);
  end_words();
}

void sign_set_block(uint8_t module, const uint8_t block[8]) { runline_max7219_digits(block, shown[module]); }

void sign_send(void) {
  uint8_t d, m;
  for (d = 0; d < 8; ++d) {
    begin_words();
    for (m = RUNLINE_MODULES; m--;) word((uint8_t)(d + 1), shown[m][d]);
    end_words();
  }
}

void sign_show_frame(const uint8_t *frame) {
  uint8_t m, block[8];
  for (m = 0; m < RUNLINE_MODULES; ++m) {
    runline_max7219_block(frame, m, block);
    sign_set_block(m, block);
  }
  sign_send();
}

void sign_set_intensity(uint8_t value) {
  intensity = value;
  sign_write_all(RUNLINE_MAX7219_INTENSITY, value);
}

/* The control registers, then the picture. */
void sign_refresh(void) {
  sign_write_all(RUNLINE_MAX7219_TEST, 0);
  sign_write_all(RUNLINE_MAX7219_DECODE, 0);
  sign_write_all(RUNLINE_MAX7219_SCAN_LIMIT, 7);
  sign_write_all(RUNLINE_MAX7219_INTENSITY, intensity);
  sign_send();
  sign_write_all(RUNLINE_MAX7219_SHUTDOWN, 1);
}

/* After a watchdog reset the watchdog stays on at its shortest timeout
 * (16 ms) for as long as WDRF is set: both are cleared first thing, before
 * the C runtime sets up the RAM, so that the board does not reset again and
 * again before sign_start turns it on. */
#ifdef RUNLINE_TEST_HANG
uint8_t sign_reset_cause __attribute__((section(".noinit")));
#endif
static void watchdog_off(void) __attribute__((naked, used, section(".init3")));
static void watchdog_off(void) {
#ifdef RUNLINE_TEST_HANG
  sign_reset_cause = MCUSR;
#endif
  MCUSR = 0;
  wdt_disable();
}

uint16_t sign_refresh_room_ms(void) { return REFRESH_ROOM_MS; }

void sign_start(void) {
  wdt_enable(WDTO_1S);
  start_clock();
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
  sign_refresh(); /* shown[] is all dark yet */
}
