// The running-line show on a chain of MAX7219 8 x 8 LED modules: an Uno,
// Nano, Pro Mini, Mega, Leonardo or Pro Micro, with the SPI library.
//
// Your sign, set here. README.md in the library's folder (firmware/ in
// runline) has the wiring and the power, tells how PATTERN 1 shows which
// layout your modules need, and how to make runline_show.h with your words.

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
#define RUNLINE_PATTERN 0                     // 1: the test pattern
// The chain's clock at most, up to the MAX7219's 10 MHz: lower it (1000000)
// for more than 16 modules or long wires.
#define RUNLINE_SPI_HZ 8000000

// Chip select: D10, or D53 (SS) on a Mega. DIN goes to MOSI, CLK to SCK.
#if defined(__AVR_ATmega2560__) || defined(__AVR_ATmega1280__)
#define RUNLINE_CS_PIN 53
#else
#define RUNLINE_CS_PIN 10
#endif

// The show: runline-export --format packed -o runline_show.h, in this folder.
#include <SPI.h>
#include <runline_max7219.h>
#include <runline_max7219_spi.h>
#include <runline_player.h>

#include "runline_show.h"

#define FINAL_HOLD_MS 2000u
#define REFRESH_MS 2000u
// A refresh (13 registers in every module) waits when the next frame is due
// sooner than it takes to send at half the clock asked, with room to spare.
#define REFRESH_ROOM_MS (5 + 2 * 13 * 16 * RUNLINE_MODULES * 1000LL / RUNLINE_SPI_HZ)

// The digit registers of every module, as last sent: [module][digit - 1].
static uint8_t shown[RUNLINE_MODULES][8];
static runline_player player;
static uint16_t frameMs;
static int frameResult;  // RUNLINE_FRAME, or the error of a show the player refuses
static bool frameReady, started;
static uint32_t deadline, refreshDue, fed;

#ifdef __AVR__
#include <avr/wdt.h>
// The watchdog restarts a board that hangs within about a second. After a
// watchdog reset the watchdog stays on at its shortest timeout (16 ms) for
// as long as WDRF is set: both are cleared first thing, before the Arduino
// core starts, so that the board does not reset again and again.
#ifdef RUNLINE_TEST_HANG  // the tests': hang once, RUNLINE_TEST_HANG ms into the show
static uint8_t resetCause __attribute__((section(".noinit")));
#endif
void runlineWatchdogOff() __attribute__((naked, used, section(".init3")));
void runlineWatchdogOff() {
#ifdef RUNLINE_TEST_HANG
  resetCause = MCUSR;
#endif
  MCUSR = 0;
  wdt_disable();
}
#else
// Other boards' watchdogs differ: none here.
#define wdt_reset()
#endif

static void sendDigits() { runline_spi_send_digits(shown); }
static void refresh() { runline_spi_refresh(shown, RUNLINE_INTENSITY); }

static uint8_t readFlash(const void *data, runline_offset offset) {
#ifdef __AVR__
  return pgm_read_byte((const uint8_t *)data + offset);
#else
  return ((const uint8_t *)data)[offset];
#endif
}

void setup() {
#ifdef __AVR__
  wdt_enable(WDTO_1S);
#endif
  runline_spi_start();
  refresh();
  if (RUNLINE_PATTERN) {
    uint8_t block[8];
    for (uint8_t m = 0; m < RUNLINE_MODULES; ++m) {
      runline_max7219_pattern(m, block);
      runline_max7219_digits(block, shown[m]);
    }
    sendDigits();
  }
  // A show it refuses, runline_next refuses again and again.
  runline_open(&player, runline_show, RUNLINE_SHOW_SIZE, readFlash);
  deadline = millis();
  refreshDue = deadline + REFRESH_MS;
}

void loop() {
  if (!RUNLINE_PATTERN && !frameReady) {
    // The next frame, decoded before it is due.
    frameResult = runline_next(&player, &frameMs);
    if (frameResult == RUNLINE_END) {
      runline_open(&player, runline_show, RUNLINE_SHOW_SIZE, readFlash);
      return;
    }
    if (!started) {
      // The show starts when its first picture is ready, on a tick of the
      // clock as every later picture: a show that opens on a lit picture
      // takes a while to decode it, and the next must not come sooner.
      const uint32_t decoded = millis();
      while (millis() == decoded) {
      }
      deadline = millis();
      started = true;
    }
    frameReady = true;
  }
  const uint32_t now = millis();
  if (now != fed) {  // the clock ticks and the show goes on
    wdt_reset();
    fed = now;
  }
  if (frameReady && (int32_t)(now - deadline) >= 0) {
    uint8_t block[8];
    for (uint8_t m = 0; m < RUNLINE_MODULES; ++m) {
      if (frameResult == RUNLINE_FRAME) {
        runline_max7219_block(player.frame, m, block);
      } else {
        runline_max7219_error(frameResult, block);  // the show cannot be played
      }
      runline_max7219_digits(block, shown[m]);
    }
    sendDigits();
    if (frameResult != RUNLINE_FRAME) {
      deadline += 60000u;
    } else {
      deadline += frameMs ? frameMs : FINAL_HOLD_MS;  // 0: the last picture
    }
    frameReady = false;
#if defined(RUNLINE_TEST_HANG) && defined(__AVR__)
    static uint32_t start;
    if (!start) start = now;
    if (!(resetCause & (1 << WDRF)) && now - start >= RUNLINE_TEST_HANG) {
      for (;;) {
      }
    }
#endif
  } else if ((int32_t)(now - refreshDue) >= 0 &&
             (RUNLINE_PATTERN || (int32_t)(deadline - now) > REFRESH_ROOM_MS)) {
    refresh();
    refreshDue = now + REFRESH_MS;
  }
}
