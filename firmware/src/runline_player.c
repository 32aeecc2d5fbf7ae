/* The player of runline's packed show; see runline_player.h. */
#include "runline_player.h"

#define HEADER_SIZE 20u
#define VERSION 1u
/* More operations than any frame needs: bad data that loops through repeats
 * without finishing a frame is stopped here. */
#define MAX_OPS_PER_FRAME 255u

enum { OP_SKIP, OP_LITERAL, OP_FILL, OP_SCROLL, OP_SHIFT, OP_DURATION, OP_REPEAT };

uint8_t runline_read_memory(const void *data, runline_offset offset) {
  return ((const uint8_t *)data)[offset];
}

/* A little-endian number of the header or the duration table. */
static uint32_t read_le(const runline_player *p, runline_offset at, uint8_t bytes) {
  uint32_t v = 0;
  while (bytes--) v = (v << 8) | p->read(p->data, (runline_offset)(at + bytes));
  return v;
}

static int fail(runline_player *p, int error) {
  p->error = (int8_t)error;
  return error;
}

int runline_open(runline_player *p, const void *data, uint32_t size, runline_read_fn read) {
  uint8_t i;
  uint32_t length;
  for (i = 0; i < RUNLINE_COLUMNS; ++i) p->frame[i] = 0;
  p->data = data;
  p->read = read;
  p->frames_left = 0;
  p->ms = 0;
  p->depth = 0;
  p->error = 0;
  if (size < 4) return fail(p, RUNLINE_ERR_MAGIC);
  if (read_le(p, 0, 4) != 0x4B504C52ul) return fail(p, RUNLINE_ERR_MAGIC); /* "RLPK" */
  if (size < HEADER_SIZE) return fail(p, RUNLINE_ERR_TRUNCATED);
  if (read_le(p, 4, 2) != (VERSION | RUNLINE_COLUMNS << 8)) return fail(p, RUNLINE_ERR_VERSION);
  if (read(data, 6) > RUNLINE_MAX_DEPTH) return fail(p, RUNLINE_ERR_DEPTH);
  if (size > (runline_offset)-1) return fail(p, RUNLINE_ERR_SIZE);
  p->durations = read(data, 7);
  if (p->durations > 15) return fail(p, RUNLINE_ERR_CORRUPT);
  p->frames_left = read_le(p, 8, 4);
  p->body = (runline_offset)(HEADER_SIZE + 2u * p->durations);
  length = read_le(p, 16, 4);
  if (size < p->body || length > size - p->body) return fail(p, RUNLINE_ERR_TRUNCATED);
  p->pos = p->body;
  p->body_end = (runline_offset)(p->body + length);
  return RUNLINE_OK;
}

/* A byte of the body; 0 past its end. */
static uint8_t next_byte(runline_player *p, uint8_t *b) {
  if (p->pos >= p->body_end) return 0;
  *b = p->read(p->data, p->pos++);
  return 1;
}

/* A number in 7-bit groups, lowest first, the high bit set on all but the
 * last; 0 when it does not fit 32 bits or the body ends. */
static uint8_t next_number(runline_player *p, uint32_t *v) {
  uint8_t b, shift = 0;
  *v = 0;
  do {
    if (!next_byte(p, &b) || (shift == 28 && b > 0x0F)) return 0;
    *v |= (uint32_t)(b & 0x7F) << shift;
    shift = (uint8_t)(shift + 7);
  } while (b & 0x80);
  return 1;
}

int runline_next(runline_player *p, uint16_t *ms) {
  uint8_t column = 0, ops = 0;
  if (p->error) return p->error;
  if (p->frames_left == 0) return RUNLINE_END;
  for (;;) {
    uint8_t op, kind, value = 0;
    int8_t offset = 1;
    uint32_t n;
    runline_offset at = p->pos;
    if (++ops == MAX_OPS_PER_FRAME || !next_byte(p, &op)) goto corrupt;
    kind = (uint8_t)((op >> 4) & 7);
    n = op & 0x0Fu;
    if (n == 0 && !next_number(p, &n)) goto corrupt;
    if (kind == OP_DURATION) {
      if (op & 0x0Fu) {
        if (n > p->durations) goto corrupt;
        n = read_le(p, (runline_offset)(HEADER_SIZE + 2u * (n - 1u)), 2);
      } else if (n > 0xFFFFu) {
        goto corrupt;
      }
      p->ms = (uint16_t)n;
    } else if (kind == OP_REPEAT) {
      /* Plays n earlier bytes that begin `distance` bytes before this one. */
      uint32_t distance;
      runline_repeat *r;
      if ((op & 0x80) || !next_number(p, &distance)) goto corrupt;
      if (n == 0 || distance < n || distance > (uint32_t)(at - p->body)) goto corrupt;
      /* The repeat itself may not run past the end of the one it is in. */
      if (p->depth && p->pos > p->repeats[p->depth - 1].end) goto corrupt;
      if (p->depth == RUNLINE_MAX_DEPTH) return fail(p, RUNLINE_ERR_DEPTH);
      r = &p->repeats[p->depth++];
      r->resume = p->pos;
      r->end = (runline_offset)(at - distance + n);
      p->pos = (runline_offset)(at - distance);
    } else if (kind == 7 || n == 0 || n > (uint32_t)(RUNLINE_COLUMNS - column)) {
      goto corrupt;
    } else {
      /* The column operations: n columns from the cursor on. */
      uint8_t end = (uint8_t)(column + n);
      if (kind == OP_FILL && !next_byte(p, &value)) goto corrupt;
      if (kind == OP_SHIFT) {
        if (!next_byte(p, &value)) goto corrupt;
        offset = (int8_t)value;
      }
      /* Each column takes the one `offset` away, left to right, so a
       * negative offset repeats the columns just written. */
      if ((kind == OP_SCROLL || kind == OP_SHIFT) &&
          (offset == 0 || column + offset < 0 || end + offset > RUNLINE_COLUMNS)) {
        goto corrupt;
      }
      for (; column < end; ++column) {
        if (kind == OP_LITERAL && !next_byte(p, &value)) goto corrupt;
        if (kind == OP_SCROLL || kind == OP_SHIFT) value = p->frame[column + offset];
        if (kind != OP_SKIP) p->frame[column] = value;
      }
    }
    /* Back from the repeats this operation completes, at once: one that
     * ends inside the operation is corrupt, even as the show's last. */
    while (p->depth && p->pos >= p->repeats[p->depth - 1].end) {
      if (p->pos > p->repeats[p->depth - 1].end) goto corrupt;
      p->pos = p->repeats[--p->depth].resume;
    }
    if (op & 0x80) {
      --p->frames_left;
      *ms = p->ms;
      return RUNLINE_FRAME;
    }
  }
corrupt:
  return fail(p, RUNLINE_ERR_CORRUPT);
}
