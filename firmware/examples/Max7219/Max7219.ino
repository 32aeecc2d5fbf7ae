// The running-line show on a chain of MAX7219 8 x 8 LED modules: an Uno,
// Nano, Pro Mini, Mega, Leonardo or Pro Micro, with the SPI library.
//
// Your sign, set here (the library's README has the wiring, and tells how
// PATTERN 1 shows which layout your modules need):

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
#define REFRESH_ROOM_MS 5  // a refresh waits when the next frame is due sooner

// The digit registers of every module, as last sent: [module][digit - 1].
static uint8_t shown[RUNLINE_MODULES][8];
static runline_player player;
static uint16_t frameMs;
static bool frameReady;
static uint32_t deadline, refreshDue;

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
  runline_open(&player, runline_show, RUNLINE_SHOW_SIZE, readFlash);
  deadline = millis();
  refreshDue = deadline + REFRESH_MS;
}

void loop() {
  if (!RUNLINE_PATTERN && !frameReady) {
    // The next frame, decoded before it is due.
    const int result = runline_next(&player, &frameMs);
    if (result == RUNLINE_END) {
      runline_open(&player, runline_show, RUNLINE_SHOW_SIZE, readFlash);
      return;
    }
    if (result != RUNLINE_FRAME) {
      runline_spi_write_all(RUNLINE_MAX7219_SHUTDOWN, 0);  // the show cannot be played: stay dark
      for (;;) {
      }
    }
    frameReady = true;
  }
  const uint32_t now = millis();
  if (frameReady && (int32_t)(now - deadline) >= 0) {
    uint8_t block[8];
    for (uint8_t m = 0; m < RUNLINE_MODULES; ++m) {
      runline_max7219_block(player.frame, m, block);
      runline_max7219_digits(block, shown[m]);
    }
    sendDigits();
    deadline += frameMs ? frameMs : FINAL_HOLD_MS;  // 0: the last picture
    frameReady = false;
  } else if ((int32_t)(now - refreshDue) >= 0 &&
             (RUNLINE_PATTERN || (int32_t)(deadline - now) > REFRESH_ROOM_MS)) {
    refresh();
    refreshDue = now + REFRESH_MS;
  }
}
