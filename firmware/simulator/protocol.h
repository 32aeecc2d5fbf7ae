/* What the test player on the simulated ATmega328P and the simulator's host
 * say to each other: the player writes data bytes to GPIOR1 and then a
 * command to GPIOR0; the show's bytes wait in flash at SHOW_FLASH_ADDRESS. */
#ifndef RUNLINE_SIM_PROTOCOL_H
#define RUNLINE_SIM_PROTOCOL_H

/* Above the test player's code; the show's size (4 bytes, little-endian)
 * comes first, then its bytes. */
#define SHOW_FLASH_ADDRESS 0x1000u

enum {
  CMD_DECODE_START = 1, /* runline_next is called now */
  CMD_DECODE_END = 2,   /* ... and has returned */
  CMD_FRAME = 3,        /* sent: duration (2 bytes, little-endian), then 96 columns */
  CMD_DONE = 4          /* sent: the last result (signed byte), sizeof(runline_player) (2 bytes) */
};

#endif
