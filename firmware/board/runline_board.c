/* The ready-made player: the show and the sign's settings are not built in
 * but read from the settings block (runline_settings.h) that runline writes
 * after the program, at the next flash page; pictures that come over the
 * serial port (docs/serial-protocol.md) are shown instead of the show while
 * they come, and RUNLINE_SERIAL_IDLE_AFTER_MS after the last one the show
 * goes on where its own clock has got to. A block that fails its checks
 * shows the error pattern, numbered RUNLINE_SETTINGS_ERROR, never a wrong
 * show. C on avr-libc alone; the loops are the make examples' (watchdog,
 * refresh, error pattern), the board theirs (sign.h, uart.h). */
#include <avr/pgmspace.h>
#include <stdint.h>
#include <string.h>
#include <util/crc16.h>

#include "runline_player.h"
#include "runline_settings.h"

/* The program's end in flash, from the linker: its code, then the
 * initial values of its data. */
extern const char __data_load_end[];

static uint8_t board_read(const void *data, runline_offset offset);
static void board_aside(void);
static void board_show_frame(const uint8_t *frame);
#define RUNLINE_SHOW_ASIDE() board_aside()
#define RUNLINE_SHOW_FRAME(frame) board_show_frame(frame)
#define RUNLINE_SHOW_READ board_read

#include "runline_max7219_receiver.h"
#include "runline_max7219_show.h"
#include "sign.h"
#include "uart.h"

/* Where the show starts in flash. */
static uint32_t board_show_at;

static uint8_t flash_byte(uint32_t address) {
#if FLASHEND > 0xFFFF
  return pgm_read_byte_far(address);
#else
  return pgm_read_byte((const uint8_t *)(uint16_t)address);
#endif
}

static uint8_t board_read(const void *data, runline_offset offset) {
  (void)data;
  return flash_byte(board_show_at + offset);
}

/* Whether the serial port has the chain, since when, and what the show
 * has on the modules meanwhile (their digits, as runline_chain_shown). */
static uint8_t board_taken;
static uint16_t board_last_frame;
static uint8_t board_kept[RUNLINE_CHAIN_ROOM][8];

static void board_show_frame(const uint8_t *frame) {
  uint8_t m, block[8];
  if (!board_taken) {
    runline_chain_show_frame(frame);
    return;
  }
  for (m = 0; m < RUNLINE_CHAIN_MODULES; ++m) {
    runline_max7219_block(frame, m, block);
    runline_max7219_digits(block, board_kept[m]);
  }
}

/* A good frame from the serial port is shown at once; when none has come
 * for a while, the show's picture stands again. */
static void board_aside(void) {
  static uint8_t frame[RUNLINE_COLUMNS];
  const uint8_t end = runline_receiver_end();
  const uint16_t now = runline_board_ms();
  if (runline_serial_take(runline_receiver_ring, &runline_receiver_tail, end, frame)) {
    if (!board_taken) {
      memcpy(board_kept, runline_chain_shown, sizeof board_kept);
      board_taken = 1;
    }
    runline_chain_show_frame(frame);
    board_last_frame = now;
  } else if (board_taken && (uint16_t)(now - board_last_frame) >= RUNLINE_SERIAL_IDLE_AFTER_MS) {
    board_taken = 0;
    memcpy(runline_chain_shown, board_kept, sizeof board_kept);
    runline_chain_send();
  }
}

/* The block's settings, when they are in range, for the chain's layout:
 * also the error pattern must reach the modules as they are wired. */
static uint8_t board_layout(uint32_t at) {
  const uint8_t flags = flash_byte(at + RUNLINE_SETTINGS_AT_FLAGS);
  const uint8_t modules = flash_byte(at + RUNLINE_SETTINGS_AT_MODULES);
  const uint8_t window = flash_byte(at + RUNLINE_SETTINGS_AT_WINDOW);
  const uint8_t intensity = flash_byte(at + RUNLINE_SETTINGS_AT_INTENSITY);
  const int16_t spare = (int16_t)(RUNLINE_COLUMNS - 8 * modules);
  uint8_t m;
  for (m = 0; m < 4; ++m) {
    if (flash_byte(at + m) != (uint8_t)RUNLINE_SETTINGS_MAGIC[m]) return 0;
  }
  if (flash_byte(at + RUNLINE_SETTINGS_AT_VERSION) != RUNLINE_SETTINGS_VERSION ||
      (flags & ~RUNLINE_SETTINGS_FLAGS) || modules < 1 || modules > RUNLINE_SETTINGS_MAX_MODULES ||
      window < RUNLINE_WINDOW_LEFT || window > RUNLINE_WINDOW_RIGHT ||
      intensity > RUNLINE_SETTINGS_MAX_INTENSITY) {
    return 0;
  }
  runline_layout.modules = modules;
  runline_layout.flags = flags;
  runline_layout.intensity = intensity;
  runline_layout.first_column = (int16_t)(window == RUNLINE_WINDOW_LEFT     ? 0
                                          : window == RUNLINE_WINDOW_CENTRE ? spare / 2
                                                                            : spare);
  return 1;
}

/* The show's length when the whole block is there and its CRC checks; -1
 * when not. */
static int32_t board_show_bytes(uint32_t at) {
  uint32_t size = 0, i, n;
  uint16_t crc = 0xFFFF;
  uint8_t b;
  for (b = 0; b < 4; ++b) size |= (uint32_t)flash_byte(at + RUNLINE_SETTINGS_AT_SHOW_BYTES + b) << (8 * b);
  if (size > FLASHEND + 1UL - at - RUNLINE_SETTINGS_HEADER_BYTES - RUNLINE_SETTINGS_CRC_BYTES) return -1;
  n = RUNLINE_SETTINGS_HEADER_BYTES + size;
  for (i = 0; i < n; ++i) crc = _crc_ccitt_update(crc, flash_byte(at + i));
  if (flash_byte(at + n) != (uint8_t)crc || flash_byte(at + n + 1) != (uint8_t)(crc >> 8)) return -1;
  return (int32_t)size;
}

/* The error pattern for good, the serial port's pictures still shown. */
static void board_refuse(void) {
  uint16_t due = runline_show_start();
  uint8_t m, block[8];
  runline_max7219_error(-RUNLINE_SETTINGS_ERROR, block);
  for (m = 0; m < RUNLINE_CHAIN_MODULES; ++m) runline_chain_set_block(m, block);
  runline_chain_send();
  for (;;) {
    runline_show_wait(due, RUNLINE_ERROR_HOLD_MS);
    due = (uint16_t)(due + RUNLINE_ERROR_HOLD_MS);
  }
}

int main(void) {
  const uint32_t at = ((uint16_t)__data_load_end + SPM_PAGESIZE - 1UL) / SPM_PAGESIZE * SPM_PAGESIZE;
  int32_t size = -1;
  /* The defaults, until the block says otherwise: fc16, 12, centre, 4. */
  runline_layout.modules = 12;
  runline_layout.intensity = 4;
  if (board_layout(at)) size = board_show_bytes(at);
  runline_chain_intensity = runline_layout.intensity;
  runline_receiver_start();
  board_show_at = at + RUNLINE_SETTINGS_HEADER_BYTES;
  if (size < 0) board_refuse();
  if (runline_layout.flags & RUNLINE_SETTINGS_PATTERN) runline_max7219_show_pattern();
  runline_max7219_play((const void *)(uint16_t)board_show_at, (uint32_t)size);
}
