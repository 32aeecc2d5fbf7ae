/* The player of runline's packed show; see runline_player.h. */
#include "runline_player.h"

#define HEADER_SIZE 20u
#define VERSION 1u
/* More operations than any frame needs: bad data that loops through repeats
 * without finishing a frame is stopped here. */
#define MAX_OPS_PER_FRAME 255u

enum { OP_SKIP, OP_LITERAL, OP_FILL, OP_SCROLL, OP_SHIFT, OP_DURATION, OP_REPEAT };

uint8_t runline_read_memory(const void *data, uint32_t offset) { return ((const uint8_t *)data)[offset]; }

static uint32_t read_le(const runline_player *p, uint32_t at, uint8_t bytes) {
  uint32_t v = 0;
  while (bytes--) v = (v << 8) | p->read(p->data, at + bytes);
  return v;
}

static int fail(runline_player *p, int error) {
  p->error = (int8_t)error;
  return error;
}

int runline_open(runline_player *p, const void *data, uint32_t size, runline_read_fn read) {
  uint8_t i;
  uint32_t body;
  for (i = 0; i < RUNLINE_COLUMNS; ++i) p->frame[i] = 0;
  p->data = data;
  p->read = read;
  p->frames_left = p->frame_count = p->total_ms = 0;
  p->ms = 0;
  p->depth = 0;
  p->error = 0;
  if (size < HEADER_SIZE) return fail(p, size >= 4 ? RUNLINE_ERR_TRUNCATED : RUNLINE_ERR_MAGIC);
  if (read_le(p, 0, 4) != 0x4B504C52ul) return fail(p, RUNLINE_ERR_MAGIC); /* "RLPK" */
  if (read(data, 4) != VERSION || read(data, 5) != RUNLINE_COLUMNS) return fail(p, RUNLINE_ERR_VERSION);
  if (read(data, 6) > RUNLINE_MAX_DEPTH) return fail(p, RUNLINE_ERR_DEPTH);
  p->durations = read(data, 7);
  if (p->durations > 15) return fail(p, RUNLINE_ERR_CORRUPT);
  p->frame_count = p->frames_left = read_le(p, 8, 4);
  p->total_ms = read_le(p, 12, 4);
  p->table = HEADER_SIZE;
  body = HEADER_SIZE + 2u * p->durations;
  p->pos = body;
  p->body_end = body + read_le(p, 16, 4);
  if (p->body_end < body || p->body_end > size) return fail(p, RUNLINE_ERR_TRUNCATED);
  return RUNLINE_OK;
}

/* A byte of the body; past its end the data is corrupt. */
static int next_byte(runline_player *p, uint8_t *b) {
  if (p->pos >= p->body_end) return 0;
  *b = p->read(p->data, p->pos++);
  return 1;
}

/* A number in 7-bit groups, lowest first, the high bit set on all but the last. */
static int next_number(runline_player *p, uint32_t *v) {
  uint8_t b, shift = 0;
  *v = 0;
  do {
    if (shift == 35 || !next_byte(p, &b)) return 0;
    if (shift == 28 && b > 0x0F) return 0;
    *v |= (uint32_t)(b & 0x7F) << shift;
    shift = (uint8_t)(shift + 7);
  } while (b & 0x80);
  return 1;
}

/* Starts playing `length` earlier bytes that begin `distance` bytes before
 * the operation at `at`. */
static int start_repeat(runline_player *p, uint32_t at, uint32_t length, uint32_t distance) {
  uint32_t body = p->table + 2u * p->durations;
  runline_repeat *r;
  if (length == 0 || distance < length || distance > at - body) return RUNLINE_ERR_CORRUPT;
  if (p->depth == RUNLINE_MAX_DEPTH) return RUNLINE_ERR_DEPTH;
  r = &p->repeats[p->depth++];
  r->resume = p->pos;
  r->end = at - distance + length;
  p->pos = at - distance;
  return 0;
}

int runline_next(runline_player *p, uint16_t *ms) {
  uint8_t column = 0, ops = 0;
  if (p->error) return p->error;
  if (p->frames_left == 0) return RUNLINE_END;
  for (;;) {
    uint8_t op, kind, value = 0, i;
    uint32_t n, at;
    while (p->depth && p->pos == p->repeats[p->depth - 1].end) p->pos = p->repeats[--p->depth].resume;
    at = p->pos;
    if (++ops == MAX_OPS_PER_FRAME || !next_byte(p, &op)) return fail(p, RUNLINE_ERR_CORRUPT);
    kind = (uint8_t)((op >> 4) & 7);
    n = op & 0x0Fu;
    if (n == 0 && !next_number(p, &n)) return fail(p, RUNLINE_ERR_CORRUPT);
    switch (kind) {
      case OP_DURATION:
        if (op & 0x0Fu) {
          if (n > p->durations) return fail(p, RUNLINE_ERR_CORRUPT);
          n = read_le(p, p->table + 2u * (n - 1u), 2);
        } else if (n > 0xFFFFu) {
          return fail(p, RUNLINE_ERR_CORRUPT);
        }
        p->ms = (uint16_t)n;
        break;
      case OP_REPEAT: {
        uint32_t distance;
        int error;
        if ((op & 0x80) || !next_number(p, &distance)) return fail(p, RUNLINE_ERR_CORRUPT);
        error = start_repeat(p, at, n, distance);
        if (error) return fail(p, error);
        break;
      }
      case 7:
        return fail(p, RUNLINE_ERR_CORRUPT);
      default: {
        /* The column operations: n columns from the cursor on. */
        int8_t offset = 1;
        if (n == 0 || n > (uint32_t)(RUNLINE_COLUMNS - column)) return fail(p, RUNLINE_ERR_CORRUPT);
        if (kind == OP_FILL && !next_byte(p, &value)) return fail(p, RUNLINE_ERR_CORRUPT);
        if (kind == OP_SHIFT) {
          if (!next_byte(p, &value)) return fail(p, RUNLINE_ERR_CORRUPT);
          offset = (int8_t)value;
        }
        if (kind == OP_SCROLL || kind == OP_SHIFT) {
          /* Each column takes the one `offset` away, left to right, so a
           * negative offset repeats the columns just written. */
          int first = column + offset, last = first + (int)n - 1;
          if (offset == 0 || first < 0 || last >= RUNLINE_COLUMNS) return fail(p, RUNLINE_ERR_CORRUPT);
        }
        for (i = 0; i < (uint8_t)n; ++i, ++column) {
          switch (kind) {
            case OP_LITERAL:
              if (!next_byte(p, &value)) return fail(p, RUNLINE_ERR_CORRUPT);
              p->frame[column] = value;
              break;
            case OP_FILL:
              p->frame[column] = value;
              break;
            case OP_SCROLL:
            case OP_SHIFT:
              p->frame[column] = p->frame[column + offset];
              break;
            default: /* skip */
              break;
          }
        }
      }
    }
    if (op & 0x80) {
      --p->frames_left;
      *ms = p->frames_left ? p->ms : 0;
      return RUNLINE_FRAME;
    }
  }
}
