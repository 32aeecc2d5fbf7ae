/* The sign shows the pictures that come over the board's serial port
 * (docs/serial-protocol.md): runline-export --live serial:///dev/ttyACM0,
 * runline --send serial://..., or the page's "Подключить плату". C on
 * avr-libc alone, for the boards of firmware/max7219 but the ATtiny85;
 * build and flash it with the Makefile (the same settings, and BAUD).
 *
 * The UART's receive interrupt puts every byte into a ring, so that no
 * byte is lost while the main loop checks a frame or sends a picture to
 * the modules. The ring is also where a frame is checked: the search for a
 * start marker only moves on past a byte once it is sure that no good frame
 * begins there, so that after a damaged frame it resumes at the byte after
 * the false marker's first byte. When no good frame has come for 3 s the
 * sign shows its idle pattern. The board sends nothing. A watchdog restarts
 * the board when the loop stops turning for 1 s. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>
#include <util/crc16.h>

#include "sign.h"

#ifndef F_CPU
#define F_CPU 16000000UL
#endif
#ifndef RUNLINE_BAUD
#define RUNLINE_BAUD 115200UL
#endif

#define IDLE_AFTER_MS 3000u
/* The idle pattern's dot moves one column this often. */
#define IDLE_STEP_MS 100u
#define REFRESH_MS 2000u

/* The frame: the marker, the length, the columns, the checksum (low byte
 * first) over the length and the columns. */
#define MARKER_1 0xA5
#define MARKER_2 0x5A
#define FRAME_BYTES (3 + RUNLINE_COLUMNS + 2)

/* The UART the board's USB serial port reaches: USART0 on an Uno, Nano,
 * Pro Mini and Mega (through their USB-serial chip); on an ATmega32U4 the
 * USB port is the chip's own, which avr-libc alone does not drive, so the
 * receiver listens on USART1 (RX: D0), for a USB-serial adapter. */
#if defined(__AVR_ATmega32U4__)
#define UART_RX_vect USART1_RX_vect
#define UDR UDR1
#define UCSRA UCSR1A
#define UCSRB UCSR1B
#define UCSRC UCSR1C
#define UBRR UBRR1
#define U2X U2X1
#define RXEN RXEN1
#define RXCIE RXCIE1
#define UCSZ0 UCSZ10
#elif defined(__AVR_ATmega328P__) || defined(__AVR_ATmega168__) || defined(__AVR_ATmega2560__)
#if defined(__AVR_ATmega2560__)
#define UART_RX_vect USART0_RX_vect
#else
#define UART_RX_vect USART_RX_vect
#endif
#define UDR UDR0
#define UCSRA UCSR0A
#define UCSRB UCSR0B
#define UCSRC UCSR0C
#define UBRR UBRR0
#define U2X U2X0
#define RXEN RXEN0
#define RXCIE RXCIE0
#define UCSZ0 UCSZ00
#else
#error "runline_serial: MCU must be atmega328p, atmega168, atmega2560 or atmega32u4 (a board with a UART)"
#endif

/* Double speed (8 samples a bit), the divider rounded to the nearest: at
 * 16 MHz, 115 200 baud is 117 647 (+2.1 %), which the UART takes from an
 * exact sender (it reads from 96.0 to 103.9 % of its own rate at 8 bits);
 * the Makefile refuses what is more than 2.5 % off. */
#define UBRR_VALUE ((F_CPU + 4UL * RUNLINE_BAUD) / (8UL * RUNLINE_BAUD) - 1UL)
#define ACTUAL_BAUD (F_CPU / (8UL * (UBRR_VALUE + 1UL)))
#if UBRR_VALUE > 4095 || F_CPU / (8UL * RUNLINE_BAUD) < 1
#error "runline_serial: BAUD is out of the UART's reach at this F_CPU"
#endif
#if (ACTUAL_BAUD > RUNLINE_BAUD ? ACTUAL_BAUD - RUNLINE_BAUD : RUNLINE_BAUD - ACTUAL_BAUD) * 40UL > \
    RUNLINE_BAUD
#error "runline_serial: BAUD is more than 2.5 % off at this F_CPU"
#endif

/* The ring: bytes [tail, head) wait; 8-bit indices wrap with it. It holds
 * a whole frame and what comes while the loop is busy. */
static uint8_t ring[256];
static volatile uint8_t head;
static uint8_t tail;

ISR(UART_RX_vect) {
  const uint8_t byte = UDR;
  const uint8_t next = (uint8_t)(head + 1);
  /* Full (the loop stood still for 22 ms): the byte is lost, and the
   * frame it belonged to fails its check. */
  if (next != tail) {
    ring[head] = byte;
    head = next;
  }
}

static void start_uart(void) {
  UBRR = UBRR_VALUE;
  UCSRA = 1 << U2X;
  UCSRC = 3 << UCSZ0;                 /* 8 data bits, no parity, 1 stop bit */
  UCSRB = (1 << RXEN) | (1 << RXCIE); /* receive only */
}

static uint8_t at(uint8_t i) { return ring[(uint8_t)(tail + i)]; }

/* Looks at the ring up to `end`: moves past bytes where no frame can
 * begin, and shows the first frame that checks out. Returns 1 when it
 * showed one. */
static uint8_t take_frame(uint8_t end) {
  static uint8_t frame[RUNLINE_COLUMNS];
  for (;;) {
    const uint8_t waiting = (uint8_t)(end - tail);
    uint16_t crc = 0xFFFF;
    uint8_t i;
    if (waiting >= 1 && at(0) != MARKER_1) goto next;
    if (waiting < 2) return 0;
    if (at(1) != MARKER_2) goto next;
    if (waiting < 3) return 0;
    if (at(2) != RUNLINE_COLUMNS) goto next;
    if (waiting < FRAME_BYTES) return 0;
    for (i = 2; i < 3 + RUNLINE_COLUMNS; ++i) crc = _crc_ccitt_update(crc, at(i));
    if (at(FRAME_BYTES - 2) != (uint8_t)crc || at(FRAME_BYTES - 1) != (uint8_t)(crc >> 8)) goto next;
    for (i = 0; i < RUNLINE_COLUMNS; ++i) frame[i] = at((uint8_t)(3 + i));
    tail = (uint8_t)(tail + FRAME_BYTES);
    sign_show_frame(frame);
    return 1;
  next:
    ++tail;
  }
}

/* The idle pattern: the dot at `column` of the whole chain. */
static void show_dot(uint16_t column) {
  uint8_t m, block[8];
  for (m = 0; m < RUNLINE_MODULES; ++m) {
    runline_max7219_dot(column, m, block);
    sign_set_block(m, block);
  }
  sign_send();
}

/* A watchdog reset leaves the watchdog running (WDRF holds WDE on): off
 * before anything else, or the board would reset again while it starts. */
void stop_watchdog(void) __attribute__((naked, used, section(".init3")));
void stop_watchdog(void) {
  MCUSR = 0;
  wdt_disable();
}

int main(void) {
  uint16_t good, refreshed, stepped, dot = 0;
  uint8_t idle = 0;
#ifdef RUNLINE_HANG_AFTER
  /* For the tests alone: the loop stops turning after this many frames. */
  uint16_t frames = 0;
#endif
  sign_start();
  start_uart();
  wdt_enable(WDTO_1S);
  good = refreshed = stepped = sign_now_ms();
  for (;;) {
    const uint8_t end = head;
    uint8_t shown = take_frame(end);
    uint16_t now = sign_now_ms();
    wdt_reset();
    if (shown) {
      good = now;
      if (idle) sign_set_intensity(RUNLINE_INTENSITY);
      idle = 0;
#ifdef RUNLINE_HANG_AFTER
      if (++frames == RUNLINE_HANG_AFTER) {
        for (;;) {
        }
      }
#endif
    } else if (!idle && (uint16_t)(now - good) >= IDLE_AFTER_MS) {
      idle = 1;
      dot = 0;
      stepped = now;
      sign_set_intensity(0);
      show_dot(dot);
    } else if (idle && (uint16_t)(now - stepped) >= IDLE_STEP_MS) {
      stepped = (uint16_t)(stepped + IDLE_STEP_MS);
      dot = (uint16_t)((dot + 1) % (8 * RUNLINE_MODULES));
      show_dot(dot);
    }
    /* Right after a frame, when the next is furthest away (a sender sends
     * one at least every 800 ms), or while idle. */
    if ((shown || idle) && (uint16_t)(now - refreshed) >= REFRESH_MS) {
      sign_refresh();
      refreshed = now;
    }
    /* Sleeps until the next byte or millisecond; sei takes effect after
     * sleep, so a byte that came since the ring was looked at wakes it. */
    cli();
    if (head == end && !shown) {
      sleep_enable();
      sei();
      sleep_cpu();
      sleep_disable();
    }
    sei();
  }
}
