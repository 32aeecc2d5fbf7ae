/* The sign shows the pictures that come over the board's serial port
 * (docs/serial-protocol.md): runline-export --live serial:///dev/ttyACM0,
 * runline --send serial://..., or the page's "Подключить плату". C on
 * avr-libc alone, for the boards of firmware/max7219 but the ATtiny85;
 * build and flash it with the Makefile (the same settings, and BAUD).
 *
 * The UART's receive interrupt puts every byte into a ring, so that no
 * byte is lost while the main loop checks a frame or sends a picture to
 * the modules; runline_serial.h finds the frames in it. When no good frame
 * has come for 3 s the sign shows its idle pattern. The board sends
 * nothing. The watchdog (sign.c) restarts the board when the loop stops
 * turning for 1 s. */
#include "runline_serial.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>

#include "sign.h"

#ifndef F_CPU
#define F_CPU 16000000UL
#endif
#ifndef RUNLINE_BAUD
#define RUNLINE_BAUD 115200UL
#endif

#define REFRESH_MS 2000u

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

/* The idle pattern: the dot at `column` of the whole chain. */
static void show_dot(uint16_t column) {
  uint8_t m, block[8];
  for (m = 0; m < RUNLINE_MODULES; ++m) {
    runline_max7219_dot(column, m, block);
    sign_set_block(m, block);
  }
  sign_send();
}

int main(void) {
  uint16_t good, refreshed, stepped, dot = 0;
  uint8_t idle = 0;
#ifdef RUNLINE_HANG_AFTER
  /* For the tests alone: the loop stops turning after this many frames. */
  uint16_t frames = 0;
#endif
  sign_start(); /* the watchdog on */
  start_uart();
  good = refreshed = stepped = sign_now_ms();
  for (;;) {
    static uint8_t frame[RUNLINE_COLUMNS];
    const uint8_t end = head;
    /* The bytes before `end` are read after it: the interrupt wrote them
     * before it moved head. */
    __asm__ __volatile__("" ::: "memory");
    const uint8_t shown = runline_serial_take(ring, &tail, end, frame);
    uint16_t now = sign_now_ms();
    wdt_reset();
    if (shown) {
      sign_show_frame(frame);
      good = now;
      if (idle) sign_set_intensity(RUNLINE_INTENSITY);
      idle = 0;
#ifdef RUNLINE_HANG_AFTER
      if (++frames == RUNLINE_HANG_AFTER) {
        for (;;) {
        }
      }
#endif
    } else if (!idle && (uint16_t)(now - good) >= RUNLINE_SERIAL_IDLE_AFTER_MS) {
      idle = 1;
      dot = 0;
      stepped = now;
      sign_set_intensity(0);
      show_dot(dot);
    } else if (idle && (uint16_t)(now - stepped) >= RUNLINE_SERIAL_IDLE_STEP_MS) {
      stepped = (uint16_t)(stepped + RUNLINE_SERIAL_IDLE_STEP_MS);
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
