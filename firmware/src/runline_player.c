/* The player of runline's packed show; see runline_player.h. */
#include "runline_player.h"

#define HEADER_SIZE 20u
/* More operations than any frame needs: bad data that loops through repeats
 * without finishing a frame is stopped here. */
#define MAX_OPS_PER_FRAME 255u

/* Version 1's kinds; version 2 folds scroll into shift and adds move. */
enum { OP_SKIP, OP_LITERAL, OP_FILL, OP_SCROLL, OP_SHIFT, OP_DURATION, OP_REPEAT };
enum { OP2_SKIP, OP2_LITERAL, OP2_FILL, OP2_SHIFT, OP2_MOVE, OP2_DURATION, OP2_REPEAT };
/* Version 2's code tables, in the order of the header. */
enum { TABLE_OPS, TABLE_COUNTS, TABLE_VALUES, TABLE_DISTANCES };
#define MAX_CODE_LENGTH 15u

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
  uint32_t length, at;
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
  p->version = read(data, 4);
  if ((p->version != 1 && p->version != 2) || read(data, 5) != RUNLINE_COLUMNS) {
    return fail(p, RUNLINE_ERR_VERSION);
  }
  if (read(data, 6) > RUNLINE_MAX_DEPTH) return fail(p, RUNLINE_ERR_DEPTH);
  /* Version 2 counts bits in 32 bits. */
  if (size > (runline_offset)-1 || size > 0x1FFFFFFFul) return fail(p, RUNLINE_ERR_SIZE);
  p->durations = read(data, 7);
  if (p->durations > 15) return fail(p, RUNLINE_ERR_CORRUPT);
  p->frames_left = read_le(p, 8, 4);
  at = HEADER_SIZE + 2u * p->durations;
  if (p->version == 2) {
    /* Four code tables: the longest code, the codes of each length, the
     * symbols in the order of their codes. */
    for (i = 0; i < 4; ++i) {
      uint8_t longest, n;
      uint16_t symbols = 0;
      if (at >= size) return fail(p, RUNLINE_ERR_TRUNCATED);
      p->tables[i] = (runline_offset)at;
      longest = read(data, (runline_offset)at);
      if (longest > MAX_CODE_LENGTH) return fail(p, RUNLINE_ERR_CORRUPT);
      if (size - at <= longest) return fail(p, RUNLINE_ERR_TRUNCATED);
      for (n = 1; n <= longest; ++n) symbols = (uint16_t)(symbols + read(data, (runline_offset)(at + n)));
      at += 1u + longest + symbols;
    }
  }
  length = read_le(p, 16, 4);
  if (size < at || length > size - at) return fail(p, RUNLINE_ERR_TRUNCATED);
  p->body = (runline_offset)at;
  p->pos = p->body;
  p->body_end = (runline_offset)(at + length);
  p->bits = 0;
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

static int next_v1(runline_player *p, uint16_t *ms) {
  uint8_t column = 0, ops = 0;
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
      if (p->depth && p->pos > p->repeats[p->depth - 1].bytes.end) goto corrupt;
      if (p->depth == RUNLINE_MAX_DEPTH) return fail(p, RUNLINE_ERR_DEPTH);
      r = &p->repeats[p->depth++];
      r->bytes.resume = p->pos;
      r->bytes.end = (runline_offset)(at - distance + n);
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
    while (p->depth && p->pos >= p->repeats[p->depth - 1].bytes.end) {
      if (p->pos > p->repeats[p->depth - 1].bytes.end) goto corrupt;
      p->pos = p->repeats[--p->depth].bytes.resume;
    }
    if (op & 0x80) {
      *ms = p->ms;
      return RUNLINE_FRAME;
    }
  }
corrupt:
  return fail(p, RUNLINE_ERR_CORRUPT);
}

/* Version 2 reads bits, the highest of each byte first. Past the body's end
 * the error is kept and 0 read, so that an operation always ends. */
static uint8_t next_bit(runline_player *p) {
  uint8_t b;
  if (p->bits == 0) {
    if (!next_byte(p, &p->byte)) {
      p->error = RUNLINE_ERR_CORRUPT;
      return 0;
    }
    p->bits = 8;
  }
  b = (uint8_t)(p->byte >> 7);
  p->byte = (uint8_t)(p->byte << 1);
  --p->bits;
  return b;
}

static uint32_t next_bits(runline_player *p, uint8_t n) {
  uint32_t v = 0;
  while (n--) v = (v << 1) | next_bit(p);
  return v;
}

/* The number of the next bit, counted from the body's start. */
static uint32_t bit_number(const runline_player *p) { return (uint32_t)(p->pos - p->body) * 8u - p->bits; }

/* Goes on at byte `pos` - 1 with `bits` bits of it left. */
static void go_to(runline_player *p, runline_offset pos, uint8_t bits) {
  p->pos = pos;
  p->bits = bits;
  if (bits) p->byte = (uint8_t)(p->read(p->data, (runline_offset)(pos - 1u)) << (8u - bits));
}

/* The next symbol of a canonical prefix code: codes of the same length are
 * consecutive numbers, so one count per length finds the symbol. */
static uint8_t next_symbol(runline_player *p, uint8_t table) {
  runline_offset t = p->tables[table];
  uint8_t longest = p->read(p->data, t), length;
  uint16_t code = 0, first = 0, index = 0;
  for (length = 1; length <= longest; ++length) {
    uint8_t count = p->read(p->data, (runline_offset)(t + length));
    code = (uint16_t)(code | next_bit(p));
    if (code < first + count)
      return p->read(p->data, (runline_offset)(t + 1u + longest + index + (code - first)));
    index = (uint16_t)(index + count);
    first = (uint16_t)((first + count) << 1);
    code = (uint16_t)(code << 1);
  }
  p->error = RUNLINE_ERR_CORRUPT;
  return 0;
}

static int next_v2(runline_player *p, uint16_t *ms) {
  uint8_t column = 0, ops = 0;
  for (;;) {
    uint32_t at = bit_number(p);
    uint8_t symbol, kind, n, value = 0;
    int8_t arg;
    if (++ops == MAX_OPS_PER_FRAME) goto corrupt;
    symbol = next_symbol(p, TABLE_OPS);
    kind = symbol & 7u;
    arg = (int8_t)(((symbol >> 4) ^ 8) - 8); /* bits 7-4, signed */
    if (kind == OP2_DURATION) {
      if (arg == 0) {
        p->ms = (uint16_t)next_bits(p, 16);
      } else {
        if ((symbol >> 4) > p->durations) goto corrupt;
        p->ms = (uint16_t)read_le(p, (runline_offset)(HEADER_SIZE + 2u * ((symbol >> 4) - 1u)), 2);
      }
    } else if (kind == OP2_REPEAT) {
      /* Plays n earlier operations that begin `distance` bits before this
       * one: the distance is 1 followed by c - 1 more bits. */
      uint8_t c;
      uint32_t distance;
      runline_repeat *r;
      n = next_symbol(p, TABLE_COUNTS);
      c = next_symbol(p, TABLE_DISTANCES);
      if ((symbol & 0xF8u) || n == 0 || c == 0 || c > 32) goto corrupt;
      distance = next_bits(p, (uint8_t)(c - 1)) | (uint32_t)1 << (c - 1);
      if (p->error || distance > at) goto corrupt;
      if (p->depth == RUNLINE_MAX_DEPTH) return fail(p, RUNLINE_ERR_DEPTH);
      r = &p->repeats[p->depth++];
      r->ops.resume = p->pos;
      r->ops.bits = p->bits;
      r->ops.left = n;
      at -= distance;
      go_to(p, (runline_offset)(p->body + (at + 7u) / 8u), (uint8_t)(-at & 7u));
      continue;
    } else if (kind == 7) {
      goto corrupt;
    } else {
      /* The column operations: n columns from the cursor on. */
      uint8_t end;
      n = next_symbol(p, TABLE_COUNTS);
      if (n == 0 || n > RUNLINE_COLUMNS - column) goto corrupt;
      end = (uint8_t)(column + n);
      if (kind == OP2_FILL) value = next_symbol(p, TABLE_VALUES);
      if (kind == OP2_SHIFT && (arg == 0 || column + arg < 0 || end + arg > RUNLINE_COLUMNS)) goto corrupt;
      if (kind == OP2_MOVE && (arg == 0 || arg > 6 || arg < -6)) goto corrupt;
      if ((kind == OP2_SKIP || kind == OP2_LITERAL || kind == OP2_FILL) && arg) goto corrupt;
      for (; column < end; ++column) {
        if (kind == OP2_LITERAL) value = next_symbol(p, TABLE_VALUES);
        /* Column c takes column c + arg: a negative arg repeats the columns
         * just written. */
        if (kind == OP2_SHIFT) value = p->frame[column + arg];
        /* The rows move down by arg (up when negative); dark ones come in. */
        if (kind == OP2_MOVE) {
          value = (uint8_t)(p->frame[column] & 0x7Fu);
          value = (uint8_t)(arg > 0 ? (uint8_t)(value << arg) & 0x7Fu : (unsigned)value >> -arg);
        }
        if (kind != OP2_SKIP) p->frame[column] = value;
      }
    }
    if (p->error) goto corrupt;
    /* Back from the repeats whose last operation this was. */
    while (p->depth && --p->repeats[p->depth - 1].ops.left == 0) {
      runline_repeat *r = &p->repeats[--p->depth];
      go_to(p, r->ops.resume, r->ops.bits);
    }
    if (symbol & 8u) {
      *ms = p->ms;
      return RUNLINE_FRAME;
    }
  }
corrupt:
  return fail(p, RUNLINE_ERR_CORRUPT);
}

int runline_next(runline_player *p, uint16_t *ms) {
  int result;
  if (p->error) return p->error;
  if (p->frames_left == 0) return RUNLINE_END;
  result = p->version == 1 ? next_v1(p, ms) : next_v2(p, ms);
  if (result == RUNLINE_FRAME) --p->frames_left;
  return result;
}
