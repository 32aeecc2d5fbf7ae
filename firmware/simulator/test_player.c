/* The test player: plays the show that the simulator's host put in flash and
 * hands every frame to the host. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "protocol.h"
#include "runline_player.h"

static runline_player player;

static uint8_t read_flash(const void *data, runline_offset offset) {
  return pgm_read_byte((const uint8_t *)data + offset);
}

static void send(uint8_t b) { GPIOR1 = b; }

int main(void) {
  const uint32_t size = pgm_read_dword(SHOW_FLASH_ADDRESS);
  int result = runline_open(&player, (const void *)(SHOW_FLASH_ADDRESS + 4u), size, read_flash);
  if (result == RUNLINE_OK) {
    for (;;) {
      uint16_t ms = 0;
      uint8_t i;
      GPIOR0 = CMD_DECODE_START;
      result = runline_next(&player, &ms);
      GPIOR0 = CMD_DECODE_END;
      if (result != RUNLINE_FRAME) break;
      send((uint8_t)ms);
      send((uint8_t)(ms >> 8));
      for (i = 0; i < RUNLINE_COLUMNS; ++i) send(player.frame[i]);
      GPIOR0 = CMD_FRAME;
    }
  }
  send((uint8_t)result);
  send((uint8_t)sizeof player);
  send((uint8_t)(sizeof player >> 8));
  GPIOR0 = CMD_DONE;
  cli();
  sleep_mode(); /* asleep with interrupts off: the simulator stops */
  return 0;
}
