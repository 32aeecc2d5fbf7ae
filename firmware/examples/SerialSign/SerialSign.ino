// The sign shows the pictures that come over the board's USB serial port
// (docs/serial-protocol.md in runline): runline-export --live
// serial:///dev/ttyACM0, runline --send serial://..., or the page's
// "Подключить плату". An Uno, Nano, Pro Mini, Mega, Leonardo or Pro Micro
// with a chain of MAX7219 8 x 8 LED modules, with the SPI library.
//
// Your sign, set here. README.md in the library's folder (firmware/ in
// runline) has the wiring and the power, tells how the Max7219 example's
// PATTERN 1 shows which layout your modules need, and how to send.

// The modules: RUNLINE_MODULE_FC16 (blue 4-in-1 strips), _GENERIC (single
// modules with the chip beside the matrix), _PAROLA or _ICSTATION ...
#define RUNLINE_MODULE RUNLINE_MODULE_FC16
// ... or their layout, which wins over the preset (see runline_max7219.h):
// #define RUNLINE_DIGITS RUNLINE_DIGITS_ROWS  // or RUNLINE_DIGITS_COLUMNS
// #define RUNLINE_REVERSE_COLUMNS 0
// #define RUNLINE_REVERSE_ROWS 0
// #define RUNLINE_ENTRY RUNLINE_ENTRY_RIGHT   // the end where DIN enters

#define RUNLINE_MODULES 12                    // 1 to 32
#define RUNLINE_WINDOW RUNLINE_WINDOW_CENTRE  // or _LEFT, _RIGHT
#define RUNLINE_INTENSITY 4                   // 0 to 15
// The chain's clock at most, up to the MAX7219's 10 MHz: lower it (1000000)
// for more than 16 modules or long wires.
#define RUNLINE_SPI_HZ 8000000
// The line's speed, as the sender's ?baud=N (a Leonardo's or Pro Micro's
// own USB port takes any).
#define RUNLINE_BAUD 115200

// Chip select: D10, or D53 (SS) on a Mega. DIN goes to MOSI, CLK to SCK.
#if defined(__AVR_ATmega2560__) || defined(__AVR_ATmega1280__)
#define RUNLINE_CS_PIN 53
#else
#define RUNLINE_CS_PIN 10
#endif

#include <SPI.h>
#include <runline_max7219_receiver.h>
#include <runline_max7219_spi.h>

// The bytes come through Serial, whose own buffer holds 64: the ring takes
// them as they come.
static uint8_t head;
static void runline_receiver_start() { Serial.begin(RUNLINE_BAUD); }
static uint8_t runline_receiver_end() {
  while (Serial.available() > 0 && (uint8_t)(head + 1) != runline_receiver_tail) {
    runline_receiver_ring[head++] = (uint8_t)Serial.read();
  }
  return head;
}
static void runline_receiver_wait(uint8_t) { runline_board_wait(); }

void setup() {}

// The receiver's own loop: it never returns.
void loop() { runline_max7219_receive(); }
