/* The sign as an AVR board sees it on avr-libc alone: a chain of MAX7219
 * modules on the SPI (an ATtiny85's USI) and a millisecond clock; the board
 * of the make programs (firmware/max7219, firmware/serial) as
 * runline_max7219_chain.h asks for it. Header only: the program's one
 * source includes it beside runline_max7219_show.h or
 * runline_max7219_receiver.h. The pins are the board's SPI pins
 * (firmware/README.md's wiring table); a millisecond comes from timer 1
 * (timer 0 on an ATtiny85); the chain's clock from SPI_HZ (spi_clock.h);
 * the layout and the settings are runline_max7219.h's. */
#ifndef RUNLINE_SIGN_H
#define RUNLINE_SIGN_H

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdint.h>

#ifndef F_CPU
#define F_CPU 16000000UL
#endif

#include "runline_max7219_chain.h"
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
#error "sign.h: MCU must be atmega328p, atmega168, atmega2560, atmega32u4 or attiny85"
#endif

#if defined(__AVR_ATtiny85__)
/* A millisecond from the 8-bit timer 0 counting F_CPU / 64. */
#if F_CPU != 16000000UL && F_CPU != 8000000UL
#error "sign.h: F_CPU on an ATtiny85 must be 16000000UL (PLL) or 8000000UL (internal oscillator)"
#endif
#define TIMER_TOP (F_CPU / 64000 - 1)
#define TIMER_VECTOR TIMER0_COMPA_vect
#else
/* A millisecond from timer 1 counting F_CPU / 8: exact at 8, 12, 16 and
 * 20 MHz alike. */
#if F_CPU % 8000 != 0 || F_CPU / 8000 > 65536 || F_CPU / 8000 < 2
#error "sign.h: F_CPU must be a multiple of 8 kHz, from 16 kHz to 524 MHz (8, 12, 16, 20 MHz ...)"
#endif
#define TIMER_TOP (F_CPU / 8000 - 1)
#define TIMER_VECTOR TIMER1_COMPA_vect
#endif

static volatile uint16_t sign_milliseconds;

ISR(TIMER_VECTOR) { ++sign_milliseconds; }

static inline uint16_t runline_board_ms(void) {
  uint16_t t;
  const uint8_t sreg = SREG;
  cli();
  t = sign_milliseconds;
  SREG = sreg;
  return t;
}

/* Sleeps until the next interrupt: the clock's, every millisecond, or the
 * program's own. */
static inline void runline_board_wait(void) { sleep_mode(); }

static inline void runline_board_start(void) {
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
}

#if defined(__AVR_ATtiny85__)
/* The USI in three-wire mode: each bit, one strobe toggles CLK high (the
 * MAX7219 takes DO's bit), the next toggles it low and shifts the next bit
 * onto DO. 5 cycles a bit, 62.5 ns high at 16 MHz (the MAX7219 needs 50),
 * and SPI_WAIT more after each edge for a slower SPI_HZ. */
static inline void sign_spi_send(uint8_t b) {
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
static inline void sign_spi_send(uint8_t b) {
  SPDR = b;
  while (!(SPSR & (1 << SPIF))) {
  }
}
#endif

static inline void runline_chain_select(void) { PORTB &= (uint8_t) ~(1 << CS_BIT); }
static inline void runline_chain_word(uint8_t reg, uint8_t value) {
  sign_spi_send(reg);
  sign_spi_send(value);
}
static inline void runline_chain_deselect(void) { PORTB |= 1 << CS_BIT; }

/* A refresh (13 registers in every module) takes this long to send, with
 * room to spare. */
static inline uint16_t runline_chain_refresh_ms(void) {
  return (uint16_t)(5 + 13UL * 16 * RUNLINE_CHAIN_MODULES * SPI_BIT_CYCLES / (F_CPU / 1000));
}

#endif /* RUNLINE_SIGN_H */
