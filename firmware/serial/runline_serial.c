/* The sign shows the pictures that come over the board's serial port
 * (docs/serial-protocol.md): runline-export --live serial:///dev/ttyACM0,
 * runline --send serial://..., or the page's "Подключить плату". C on
 * avr-libc alone, for the boards of firmware/max7219 but the ATtiny85;
 * build and flash it with the Makefile (the same settings, and BAUD).
 *
 * The UART's receive interrupt puts every byte into the ring, so that no
 * byte is lost while the main loop checks a frame or sends a picture to
 * the modules. The loop is the SerialSign sketch's:
 * runline_max7219_receiver.h. */
#include "runline_max7219_receiver.h"
#include "sign.h"
#include "uart.h"

int main(void) { runline_max7219_receive(); }
