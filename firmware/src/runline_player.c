/* The player of runline's packed show; see runline_player.h. */
#include "runline_player.h"

#define HEADER_SIZE 20u
/* More operations than any frame needs: bad data that loops through repeats
 * without finishing a frame is stopped here. */
#define MAX_OPS_PER_FRAME 255u

/* The kinds of operation, as version 2 numbers them. */
enum { OP2_SKIP, OP2_LITERAL, OP2_FILL, OP2_SHIFT, OP2_MOVE, OP2_DURATION, OP2_REPEAT };
/* Version 2's code tables, in the order of the header. */
enum { TABLE_OPS, TABLE_COUNTS, TABLE_VALUES, TABLE_DISTANCES };
#define MAX_CODE_LENGTH 15u
/* Kept out of line where inlining only makes the code longer. */
#if defined(__GNUC__)
#define NOINLINE __attribute__((noinline))
#else
#define NOINLINE
#endif

/* Whether a show is version 1's; constant 0 when the player is built for
 * version 2 alone, and the compiler leaves version 1's code out. */
#define VERSION_1(p) (RUNLINE_VERSION_1 && (p)->version == 1)

uint8_t runline_read_memory(const void *data, runline_offset offset) {
  return ((const uint8_t *)data)[offset];
}

/* Every read of the data goes through here. */
static uint8_t at_(const runline_player *p, runline_offset offset) { return p->read(p->data, offset); }

/* A little-endian number of the header or the duration table. */
static uint32_t read_le(const runline_player *p, runline_offset at, uint8_t bytes) {
  uint32_t v = 0;
  while (bytes--) v = (v << 8) | at_(p, (runline_offset)(at + bytes));
  return v;
}

static int fail(runline_player *p, int error) {
  p->error = (int8_t)error;
  return error;
}

/* The header's checks: 0, or the error. */
static int8_t open_header(runline_player *p, uint32_t size) {
  uint8_t i;
  runline_offset at, end;
  uint32_t length;
  if (size < 4 || read_le(p, 0, 4) != 0x4B504C52ul) return RUNLINE_ERR_MAGIC; /* "RLPK" */
  if (size < HEADER_SIZE) return RUNLINE_ERR_TRUNCATED;
  p->version = at_(p, 4);
  if ((p->version != 2 && !VERSION_1(p)) || at_(p, 5) != RUNLINE_COLUMNS) return RUNLINE_ERR_VERSION;
  if (at_(p, 6) > RUNLINE_MAX_DEPTH) return RUNLINE_ERR_DEPTH;
  /* Version 2 counts bits in 32 bits. */
  if (size > (runline_offset)-1 || size > 0x1FFFFFFFul) return RUNLINE_ERR_SIZE;
  end = (runline_offset)size;
  p->durations = at_(p, 7);
  if (p->durations > 15) return RUNLINE_ERR_CORRUPT;
  p->frames_left = read_le(p, 8, 4);
  at = (runline_offset)(HEADER_SIZE + 2u * p->durations);
  /* Version 2's four code tables: the longest code, the number of codes of
   * each length, the symbols in the order of their codes. */
  for (i = 0; !VERSION_1(p) && i < 4; ++i) {
    uint8_t longest, n;
    runline_offset symbols = 0;
    if (at >= end) return RUNLINE_ERR_TRUNCATED;
    p->tables[i] = at;
    longest = at_(p, at);
    if (longest > MAX_CODE_LENGTH) return RUNLINE_ERR_CORRUPT;
    if (end - at <= longest) return RUNLINE_ERR_TRUNCATED;
    for (n = 1; n <= longest; ++n) symbols = (runline_offset)(symbols + at_(p, (runline_offset)(at + n)));
    at = (runline_offset)(at + 1u + longest);
    if (end - at < symbols) return RUNLINE_ERR_TRUNCATED;
    at = (runline_offset)(at + symbols);
  }
  length = read_le(p, 16, 4);
  if (end < at || length > (uint32_t)(end - at)) return RUNLINE_ERR_TRUNCATED;
  p->body = at;
  p->pos = at;
  p->body_end = (runline_offset)(at + length);
  return 0;
}

int runline_open(runline_player *p, const void *data, uint32_t size, runline_read_fn read) {
  uint8_t i;
  for (i = 0; i < RUNLINE_COLUMNS; ++i) p->frame[i] = 0;
  p->data = data;
  p->read = read;
  p->ms = 0;
  p->depth = 0;
  p->bits = 0;
  p->error = open_header(p, size);
  if (p->error) p->frames_left = 0;
  return p->error;
}

/* A byte of the body; 0 past its end. */
static uint8_t next_byte(runline_player *p, uint8_t *b) {
  if (p->pos >= p->body_end) return 0;
  *b = at_(p, p->pos++);
  return 1;
}

/* A number in 7-bit groups, lowest first, the high bit set on all but the
 * last; 0 when it does not fit 32 bits (nor an offset, as no offset or
 * count of a show that fits is larger) or the body ends. */
static uint8_t next_number(runline_player *p, runline_offset *v) {
  uint8_t b, shift = 0;
  *v = 0;
  do {
    if (!next_byte(p, &b) || shift >= 8 * sizeof *v ||
        (runline_offset)(b & 0x7F) << shift >> shift != (b & 0x7F))
      return 0;
    *v |= (runline_offset)((runline_offset)(b & 0x7F) << shift);
    shift = (uint8_t)(shift + 7);
  } while (b & 0x80);
  return 1;
}

/* Version 2 reads bits, the highest of each byte first. Past the body's end
 * the error is kept and 0 read, so that an operation always ends. */
static NOINLINE uint8_t next_bit(runline_player *p) {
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

static uint16_t next_bits(runline_player *p, uint8_t n) {
  uint16_t v = 0;
  while (n--) v = (uint16_t)(v << 1 | next_bit(p));
  return v;
}

/* Goes on at byte `pos` - 1 with `bits` bits of it left. */
static NOINLINE void go_to(runline_player *p, runline_offset pos, uint8_t bits) {
  p->pos = pos;
  p->bits = bits;
  if (bits) p->byte = (uint8_t)(at_(p, (runline_offset)(pos - 1u)) << (8u - bits));
}

/* The next symbol of a canonical prefix code: codes of the same length are
 * consecutive numbers, so one count per length finds the symbol. */
static uint8_t next_symbol(runline_player *p, uint8_t table) {
  runline_offset t = p->tables[table];
  uint8_t longest = at_(p, t), length;
  uint16_t code = 0, first = 0, index = 0;
  for (length = 1; length <= longest; ++length) {
    uint8_t count = at_(p, (runline_offset)(t + length));
    code = (uint16_t)(code | next_bit(p));
    if (code - first < count) return at_(p, (runline_offset)(t + 1u + longest + index + (code - first)));
    index = (uint16_t)(index + count);
    first = (uint16_t)((first + count) << 1);
    code = (uint16_t)(code << 1);
  }
  p->error = RUNLINE_ERR_CORRUPT;
  return 0;
}

/* A column's value: a byte in version 1, a symbol in version 2. */
static uint8_t next_value(runline_player *p) {
  uint8_t v = 0;
  if (!VERSION_1(p)) return next_symbol(p, TABLE_VALUES);
  if (!next_byte(p, &v)) p->error = RUNLINE_ERR_CORRUPT;
  return v;
}

/* Version 1's kinds as version 2's: scroll is a shift by one. */
static const uint8_t v1_kinds[8] = {OP2_SKIP,  OP2_LITERAL,  OP2_FILL,   OP2_SHIFT,
                                    OP2_SHIFT, OP2_DURATION, OP2_REPEAT, 7};

int runline_next(runline_player *p, uint16_t *ms) {
  uint8_t column = 0, ops = 0;
  if (p->error) return p->error;
  if (p->frames_left == 0) return RUNLINE_END;
  for (;;) {
    uint8_t kind, ends, index, value = 0;
    int8_t arg = 0;
    runline_offset n = 0;
    runline_offset at;
    uint8_t at_bits;
    if (++ops == MAX_OPS_PER_FRAME) goto corrupt;
    if (VERSION_1(p)) {
      uint8_t op;
      at = p->pos;
      at_bits = 0;
      if (!next_byte(p, &op)) goto corrupt;
      kind = v1_kinds[(op >> 4) & 7];
      ends = op & 0x80;
      index = op & 0x0F;
      n = index;
      if (n == 0 && !next_number(p, &n)) goto corrupt;
      if ((op & 0x70) == 0x30) arg = 1;
      if ((op & 0x70) == 0x40) arg = (int8_t)next_value(p);
      if (kind == OP2_REPEAT) {
        /* Plays n earlier bytes that begin `distance` bytes before this one;
         * the repeat itself may not run past the end of the one it is in. */
        runline_offset back;
        if (ends || !next_number(p, &back) || n == 0 || back < n || back > at - p->body) goto corrupt;
        if (p->depth && p->pos > p->repeats[p->depth - 1].bytes.end) goto corrupt;
        if (p->depth == RUNLINE_MAX_DEPTH) return fail(p, RUNLINE_ERR_DEPTH);
        p->repeats[p->depth].bytes.resume = p->pos;
        p->repeats[p->depth++].bytes.end = (runline_offset)(at - back + n);
        p->pos = (runline_offset)(at - back);
        continue;
      }
      if (kind == OP2_DURATION && !index && n > 0xFFFFu) goto corrupt;
    } else {
      uint8_t symbol;
      at = p->pos;
      at_bits = p->bits;
      symbol = next_symbol(p, TABLE_OPS);
      kind = symbol & 7u;
      ends = symbol & 8u;
      index = (uint8_t)(symbol >> 4);
      arg = (int8_t)((index ^ 8) - 8); /* bits 7-4, signed */
      if (kind == OP2_DURATION && !index) n = (runline_offset)next_bits(p, 16);
      if (kind != OP2_DURATION) n = next_symbol(p, TABLE_COUNTS);
      if (kind == OP2_REPEAT) {
        /* Plays n earlier operations that begin `distance` bits before this
         * one: the distance is 1 followed by c - 1 more bits, c at most 16.
         * The place is (at, at_bits) as go_to takes it, counted back. */
        uint8_t c = next_symbol(p, TABLE_DISTANCES);
        uint16_t distance;
        if ((symbol & 0xF8u) || n == 0 || c == 0 || c > 16) goto corrupt;
        distance = (uint16_t)(next_bits(p, (uint8_t)(c - 1)) | 1u << (c - 1));
        at_bits = (uint8_t)(at_bits + (distance & 7u));
        distance = (uint16_t)(distance >> 3);
        if (at_bits > 8) distance = (uint16_t)(distance + 1u), at_bits = (uint8_t)(at_bits - 8u);
        if (p->error || distance > at - p->body || (distance == at - p->body && at_bits)) goto corrupt;
        if (p->depth == RUNLINE_MAX_DEPTH) return fail(p, RUNLINE_ERR_DEPTH);
        p->repeats[p->depth].ops.resume = p->pos;
        p->repeats[p->depth].ops.bits = p->bits;
        p->repeats[p->depth++].ops.left = (uint8_t)n;
        go_to(p, (runline_offset)(at - distance), at_bits);
        continue;
      }
    }
    if (kind == OP2_DURATION) {
      /* Table entry `index`, or the number n. */
      if (index > p->durations) goto corrupt;
      p->ms = index ? (uint16_t)read_le(p, (runline_offset)(HEADER_SIZE - 2u + 2u * index), 2) : (uint16_t)n;
    } else if (kind == 7) {
      goto corrupt;
    } else {
      /* The column operations: n columns from the cursor on. */
      uint8_t end;
      if (n == 0 || n > (runline_offset)(RUNLINE_COLUMNS - column)) goto corrupt;
      end = (uint8_t)(column + n);
      if (kind == OP2_FILL) value = next_value(p);
      if (kind == OP2_SHIFT && (arg == 0 || column + arg < 0 || end + arg > RUNLINE_COLUMNS)) goto corrupt;
      if (kind == OP2_MOVE && (arg == 0 || arg > 6 || arg < -6)) goto corrupt;
      if (kind < OP2_SHIFT && arg) goto corrupt;
      for (; column < end; ++column) {
        if (kind == OP2_LITERAL) value = next_value(p);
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
    /* Back from the repeats this operation completes. Version 1: at once,
     * and one that ends inside the operation is corrupt, even as the show's
     * last; version 2: after their count of operations. */
    if (VERSION_1(p)) {
      while (p->depth && p->pos >= p->repeats[p->depth - 1].bytes.end) {
        if (p->pos > p->repeats[p->depth - 1].bytes.end) goto corrupt;
        p->pos = p->repeats[--p->depth].bytes.resume;
      }
    } else {
      while (p->depth && --p->repeats[p->depth - 1].ops.left == 0) {
        runline_repeat *r = &p->repeats[--p->depth];
        go_to(p, r->ops.resume, r->ops.bits);
      }
    }
    if (ends) {
      --p->frames_left;
      *ms = p->ms;
      return RUNLINE_FRAME;
    }
  }
corrupt:
  return fail(p, RUNLINE_ERR_CORRUPT);
}
