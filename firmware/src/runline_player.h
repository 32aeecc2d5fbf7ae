/* The player of runline's packed show: plays the frames of a 96 x 7 LED sign
 * one at a time from a few kilobytes of data, in fixed memory.
 * Portable C99 (also C++); MIT licence, see LICENSE.
 *
 *   static uint8_t read_flash(const void *data, uint32_t offset) {
 *     return pgm_read_byte((const uint8_t *)data + offset);
 *   }
 *   runline_player p;
 *   if (runline_open(&p, runline_show, RUNLINE_SHOW_SIZE, read_flash) == RUNLINE_OK) {
 *     uint16_t ms;
 *     while (runline_next(&p, &ms) == RUNLINE_FRAME) show(p.frame), wait(ms);
 *   }
 *
 * The data is read only through the hook, and only at offsets below the size
 * given to runline_open. The format is described in docs/packed-format.md. */
#ifndef RUNLINE_PLAYER_H
#define RUNLINE_PLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RUNLINE_COLUMNS 96

/* How long the last picture of a whole show (its duration 0) stands before
 * the show starts again, in ms: on the boards and in runline's own outputs. */
#define RUNLINE_FINAL_HOLD_MS 2000u

/* How deeply repeats may nest; a show needing more is refused at open. */
#ifndef RUNLINE_MAX_DEPTH
#define RUNLINE_MAX_DEPTH 8
#endif

/* Whether the player plays version 1's shows too (1) or version 2's alone
 * (0: about 600 bytes less code on AVR). */
#ifndef RUNLINE_VERSION_1
#define RUNLINE_VERSION_1 1
#endif

/* Offsets into the show's data: 16 bits on AVR, where pgm_read_byte reaches
 * the first 64 KB of flash anyway; 32 bits elsewhere. */
#ifndef RUNLINE_OFFSET_TYPE
#ifdef __AVR__
#define RUNLINE_OFFSET_TYPE uint16_t
#else
#define RUNLINE_OFFSET_TYPE uint32_t
#endif
#endif
typedef RUNLINE_OFFSET_TYPE runline_offset;

enum {
  RUNLINE_FRAME = 1,          /* runline_next: a frame is ready */
  RUNLINE_OK = 0,             /* runline_open: ready to play */
  RUNLINE_END = 0,            /* runline_next: the show is over */
  RUNLINE_ERR_MAGIC = -1,     /* not a packed runline show */
  RUNLINE_ERR_VERSION = -2,   /* a newer format, or another sign size */
  RUNLINE_ERR_TRUNCATED = -3, /* the data is shorter than its header says */
  RUNLINE_ERR_CORRUPT = -4,   /* an operation that cannot be played */
  RUNLINE_ERR_DEPTH = -5,     /* repeats nest deeper than RUNLINE_MAX_DEPTH */
  RUNLINE_ERR_SIZE = -6       /* more data than runline_offset reaches */
};

/* Returns the byte at `offset` of the show's data. */
typedef uint8_t (*runline_read_fn)(const void *data, runline_offset offset);

/* A repeat being played: version 1 counts bytes, version 2 operations. */
typedef union {
  struct {
    runline_offset resume; /* where to go on after the repeat */
    runline_offset end;    /* where the repeated bytes end */
  } bytes;
  struct {
    runline_offset resume; /* the byte after the one to go on in */
    uint8_t bits;          /* the bits of that byte still to read */
    uint8_t left;          /* the operations still to play */
  } ops;
} runline_repeat;

typedef struct {
  /* The player's own; first, where AVR reaches fields in one instruction. */
  const void *data;
  runline_read_fn read;
  runline_offset pos, body, body_end;
  runline_offset tables[4]; /* version 2: the code tables */
  uint32_t frames_left;
  uint16_t ms;
  uint8_t version, durations, depth;
  uint8_t byte, bits; /* version 2: the byte being read, shifted, and its bits left */
  int8_t error;
  runline_repeat repeats[RUNLINE_MAX_DEPTH];
  /* The picture: column 0 first, bit r = LED of row r from the top. */
  uint8_t frame[RUNLINE_COLUMNS];
} runline_player;

/* Checks the header and sets up the first frame; RUNLINE_OK or an error. */
int runline_open(runline_player *p, const void *data, uint32_t size, runline_read_fn read);

/* Decodes the next frame into p->frame and its duration into *ms (0 for the
 * last frame of a whole show, which stays): RUNLINE_FRAME, RUNLINE_END after
 * the last frame, or an error (negative), which every later call returns
 * again. */
int runline_next(runline_player *p, uint16_t *ms);

/* Reads bytes from memory: the hook for data in RAM (a desktop, an SD card
 * buffer). */
uint8_t runline_read_memory(const void *data, runline_offset offset);

#ifdef __cplusplus
}
#endif

#endif /* RUNLINE_PLAYER_H */
