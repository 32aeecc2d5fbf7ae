/* The UART a sign's program listens on, for the serial receiver
 * (runline_max7219_receiver.h): its receive interrupt puts every byte into
 * the receiver's ring, so that no byte is lost while the main loop checks a
 * frame or sends a picture to the modules. Header only, for the one source
 * of firmware/serial and firmware/board, after runline_max7219_receiver.h. */
#ifndef RUNLINE_UART_H
#define RUNLINE_UART_H

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "runline_max7219_receiver.h"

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

/* Double speed (8 samples a bit), RUNLINE_UBRR the divider: the Makefile
 * works it out from BAUD and F_CPU, and refuses a rate the UART cannot
 * read. */
#ifndef RUNLINE_UBRR
#error "runline_serial: build it with its Makefile, which sets RUNLINE_UBRR from BAUD"
#endif

/* Where the interrupt has put the bytes up to. */
static volatile uint8_t head;

ISR(UART_RX_vect) {
  const uint8_t byte = UDR;
  const uint8_t next = (uint8_t)(head + 1);
  /* Full (the loop stood still for 22 ms): the byte is lost, and the
   * frame it belonged to fails its check. */
  if (next != runline_receiver_tail) {
    runline_receiver_ring[head] = byte;
    head = next;
  }
}

static inline void runline_receiver_start(void) {
  UBRR = RUNLINE_UBRR;
  UCSRA = 1 << U2X;
  UCSRC = 3 << UCSZ0;                 /* 8 data bits, no parity, 1 stop bit */
  UCSRB = (1 << RXEN) | (1 << RXCIE); /* receive only */
}

static inline uint8_t runline_receiver_end(void) {
  const uint8_t end = head;
  /* The bytes before `end` are read after it: the interrupt wrote them
   * before it moved head. */
  __asm__ __volatile__("" ::: "memory");
  return end;
}

/* Sleeps until the next byte or millisecond; sei takes effect after sleep,
 * so a byte that came since the ring was looked at wakes it. */
static inline void runline_receiver_wait(uint8_t end) {
  cli();
  if (head == end) {
    sleep_enable();
    sei();
    sleep_cpu();
    sleep_disable();
  }
  sei();
}

#endif /* RUNLINE_UART_H */
