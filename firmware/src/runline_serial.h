/* A receiver's side of the serial protocol (docs/serial-protocol.md):
 * finding the frames in the bytes that come over a serial port. Header
 * only; portable C99 (also C++); MIT licence, see LICENSE.
 *
 * The bytes wait in a ring of 256 (8-bit indices wrap with it), filled by
 * the caller (a UART interrupt, or Serial.read()): runline_serial_take
 * looks at what has come, moves past bytes where no frame can begin, and
 * hands over the columns of a frame that checks out. It only moves past a
 * byte once no good frame can begin there, so that after a damaged frame
 * the search resumes at the byte after the false marker's first byte. */
#ifndef RUNLINE_SERIAL_H
#define RUNLINE_SERIAL_H

#include <stdint.h>

#include "runline_player.h"

#ifdef __AVR__
#include <util/crc16.h>
#endif

#define RUNLINE_SERIAL_MARKER_1 0xA5
#define RUNLINE_SERIAL_MARKER_2 0x5A
/* The marker, the length, the columns, the checksum. */
#define RUNLINE_SERIAL_FRAME_BYTES (3 + RUNLINE_COLUMNS + 2)
/* A receiver shows its idle pattern after this long without a good frame,
 * its dot moving one column every RUNLINE_SERIAL_IDLE_STEP_MS. */
#define RUNLINE_SERIAL_IDLE_AFTER_MS 3000u
#define RUNLINE_SERIAL_IDLE_STEP_MS 100u

/* One byte into the checksum: CRC-16/MCRF4XX (the reflected CCITT
 * polynomial, from 0xFFFF, no final inversion). */
static inline uint16_t runline_serial_crc(uint16_t crc, uint8_t byte) {
#ifdef __AVR__
  return _crc_ccitt_update(crc, byte);
#else
  uint8_t bit;
  crc ^= byte;
  for (bit = 0; bit < 8; ++bit) crc = (uint16_t)(crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1);
  return crc;
#endif
}

/* Looks at ring[*tail] up to ring[end]: moves *tail past the bytes where no
 * frame can begin and, at the first frame that checks out, copies its
 * columns into `frame`, moves *tail past it and returns 1; 0 when it needs
 * more bytes. */
static inline uint8_t runline_serial_take(const uint8_t ring[256], uint8_t *tail, uint8_t end,
                                          uint8_t frame[RUNLINE_COLUMNS]) {
  for (;; ++*tail) {
    const uint8_t t = *tail, waiting = (uint8_t)(end - t);
    uint16_t crc = 0xFFFF;
    uint8_t i;
    if (waiting < 1) return 0;
    if (ring[t] != RUNLINE_SERIAL_MARKER_1) continue;
    if (waiting < 2) return 0;
    if (ring[(uint8_t)(t + 1)] != RUNLINE_SERIAL_MARKER_2) continue;
    if (waiting < 3) return 0;
    if (ring[(uint8_t)(t + 2)] != RUNLINE_COLUMNS) continue;
    if (waiting < RUNLINE_SERIAL_FRAME_BYTES) return 0;
    for (i = 2; i < 3 + RUNLINE_COLUMNS; ++i) crc = runline_serial_crc(crc, ring[(uint8_t)(t + i)]);
    if (ring[(uint8_t)(t + RUNLINE_SERIAL_FRAME_BYTES - 2)] != (uint8_t)crc ||
        ring[(uint8_t)(t + RUNLINE_SERIAL_FRAME_BYTES - 1)] != (uint8_t)(crc >> 8)) {
      continue;
    }
    for (i = 0; i < RUNLINE_COLUMNS; ++i) frame[i] = ring[(uint8_t)(t + 3 + i)];
    *tail = (uint8_t)(t + RUNLINE_SERIAL_FRAME_BYTES);
    return 1;
  }
}

#endif /* RUNLINE_SERIAL_H */
