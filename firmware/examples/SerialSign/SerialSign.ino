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
#include <runline_max7219.h>
#include <runline_max7219_spi.h>
#include <runline_serial.h>
#ifdef __AVR__
#include <avr/wdt.h>
#endif

#define REFRESH_MS 2000u

// The digit registers of every module, as last sent: [module][digit - 1].
static uint8_t shown[RUNLINE_MODULES][8];
static uint8_t intensity = RUNLINE_INTENSITY;
// The bytes that came and wait to be looked at: [tail, head).
static uint8_t ring[256];
static uint8_t head, tail;
static uint32_t good, refreshed, stepped;
static uint16_t dot;
static bool idle;

static void sendDigits() { runline_spi_send_digits(shown); }
static void refresh() { runline_spi_refresh(shown, intensity); }

static void setIntensity(uint8_t value) {
  intensity = value;
  runline_spi_write_all(RUNLINE_MAX7219_INTENSITY, value);
}

static void showFrame(const uint8_t *frame) {
  uint8_t block[8];
  for (uint8_t m = 0; m < RUNLINE_MODULES; ++m) {
    runline_max7219_block(frame, m, block);
    runline_max7219_digits(block, shown[m]);
  }
  sendDigits();
}

// The idle pattern: one dot in the middle row, at `column` of the chain.
static void showDot(uint16_t column) {
  uint8_t block[8];
  for (uint8_t m = 0; m < RUNLINE_MODULES; ++m) {
    runline_max7219_dot(column, m, block);
    runline_max7219_digits(block, shown[m]);
  }
  sendDigits();
}

#ifdef __AVR__
// A watchdog reset leaves the watchdog running: off before anything else,
// or the board would reset again while it starts.
void stopWatchdog() __attribute__((naked, used, section(".init3")));
void stopWatchdog() {
  MCUSR = 0;
  wdt_disable();
}
#endif

void setup() {
  runline_spi_start();
  refresh();
  Serial.begin(RUNLINE_BAUD);
#ifdef __AVR__
  wdt_enable(WDTO_1S);  // a hang restarts the board
#endif
  good = refreshed = stepped = millis();
}

void loop() {
  static uint8_t frame[RUNLINE_COLUMNS];
#ifdef __AVR__
  wdt_reset();
#endif
  // Serial's own buffer holds 64 bytes: the ring takes them as they come.
  while (Serial.available() > 0 && (uint8_t)(head + 1) != tail) ring[head++] = (uint8_t)Serial.read();
  const bool shownNow = runline_serial_take(ring, &tail, head, frame);
  const uint32_t now = millis();
  if (shownNow) {
    showFrame(frame);
    if (idle) setIntensity(RUNLINE_INTENSITY);
    idle = false;
    good = now;
  } else if (!idle && now - good >= RUNLINE_SERIAL_IDLE_AFTER_MS) {
    // No good frame for 3 s: dimmed, a dot steps along the middle row.
    idle = true;
    dot = 0;
    stepped = now;
    setIntensity(0);
    showDot(dot);
  } else if (idle && now - stepped >= RUNLINE_SERIAL_IDLE_STEP_MS) {
    stepped += RUNLINE_SERIAL_IDLE_STEP_MS;
    dot = (dot + 1) % (8 * RUNLINE_MODULES);
    showDot(dot);
  }
  // Right after a frame, when the next is furthest away, or while idle.
  if ((shownNow || idle) && now - refreshed >= REFRESH_MS) {
    refresh();
    refreshed = now;
  }
}
