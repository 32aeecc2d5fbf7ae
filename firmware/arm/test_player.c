/* The test player on a Cortex-M in QEMU: plays the show linked beside it and
 * writes every frame through semihosting as "<duration_ms> <192 lowercase
 * hex>", then "#" lines: the player's state and deepest stack, and the most
 * instructions one frame took to decode.
 *
 * Instructions are counted with QEMU's -icount shift=ICOUNT_SHIFT: every
 * instruction advances the virtual clock by 2^ICOUNT_SHIFT ns, and SysTick,
 * at SYSTICK_HZ, reads that clock finely enough to give them back exactly
 * (checked first, on 64 NOPs). */
#include <stdint.h>

#include "runline_player.h"
#include "semihosting.h"

#ifndef SYSTICK_HZ
#error "SYSTICK_HZ: the machine's SysTick clock (firmware/qemu sets it)"
#endif
#ifndef ICOUNT_SHIFT
#error "ICOUNT_SHIFT: QEMU's -icount shift (firmware/qemu sets it)"
#endif

/* The show, linked in by objcopy from show.bin. */
extern const uint8_t _binary_show_bin_start[], _binary_show_bin_end[];

#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)
#define SYST_ENABLE 1u
#define SYST_PROCESSOR_CLOCK 4u
#define SYST_COUNTFLAG (1u << 16)
#define SYST_TOP 0xFFFFFFu

/* How far below main's stack a decode may reach, painted before each. */
#define STACK_WATCH_WORDS 256u
#define STACK_PAINT 0xC5A3E1D7u

static runline_player player;
static char line[8 + 1 + 2 * RUNLINE_COLUMNS + 2];

/* The instructions that `ticks` of SysTick stand for, each one having moved
 * the clock on by 2^ICOUNT_SHIFT ns. */
static uint32_t instructions(uint32_t ticks) {
  const uint64_t ns = (uint64_t)ticks * 1000000000u / SYSTICK_HZ;
  return (uint32_t)((ns + (1u << (ICOUNT_SHIFT - 1))) >> ICOUNT_SHIFT);
}

/* The ticks across `code`, between two reads of SysTick in one piece of
 * assembly that the compiler cannot reorder. */
#define TICKS_ACROSS(code, ticks)                           \
  do {                                                      \
    uint32_t before_, after_;                               \
    __asm__ volatile("ldr %0, [%2]\n\t" code "ldr %1, [%2]" \
                     : "=&r"(before_), "=&r"(after_)        \
                     : "r"(&SYST_CVR)                       \
                     : "memory");                           \
    (ticks) = (before_ - after_) & SYST_TOP;                \
  } while (0)

/* What 64 NOPs count as: 64 when the count is exact. On their own, where
 * the M0's short branches need not jump over them. */
static __attribute__((noinline)) uint32_t counted_nops(void) {
  uint32_t ticks, empty;
  TICKS_ACROSS("", ticks);
  empty = instructions(ticks);
  TICKS_ACROSS(".rept 64\n\tnop\n\t.endr\n\t", ticks);
  return instructions(ticks) - empty;
}

/* SysTick counts down freely and wraps at 24 bits; no interrupt ever runs,
 * so none adds its instructions or its stack to a decode's. Returns the count,
 * and clears COUNTFLAG, which the next wrap sets. */
static inline uint32_t start(void) {
  const uint32_t count = SYST_CVR;
  (void)SYST_CSR;
  return count;
}

/* What since() returns when SysTick went round in full: 2^24 ticks, a million
 * instructions, far more than the player's limit of operations in a frame
 * lets it spend. */
#define TOO_LONG 0xFFFFFFFFu

/* The instructions since start() returned `started`, or TOO_LONG. */
static inline uint32_t since(uint32_t started) {
  const uint32_t now = SYST_CVR;
  if ((SYST_CSR & SYST_COUNTFLAG) && now <= started) return TOO_LONG;
  return instructions((started - now) & SYST_TOP);
}

static char *decimal(char *out, uint32_t v) {
  char digits[10];
  int n = 0;
  do digits[n++] = (char)('0' + v % 10u);
  while ((v /= 10u) != 0);
  while (n) *out++ = digits[--n];
  return out;
}

/* Writes `text`, `value` in decimal, then `after`. */
static void figure(const char *text, uint32_t value, const char *after) {
  char *out = line;
  while (*text) *out++ = *text++;
  out = decimal(out, value);
  while (*after) *out++ = *after++;
  *out = '\0';
  semihosting_write(line);
}

static void write_frame(uint16_t ms) {
  static const char hex[] = "0123456789abcdef";
  char *out = decimal(line, ms);
  unsigned i;
  *out++ = ' ';
  for (i = 0; i < RUNLINE_COLUMNS; ++i) {
    *out++ = hex[player.frame[i] >> 4];
    *out++ = hex[player.frame[i] & 15u];
  }
  *out++ = '\n';
  *out = '\0';
  semihosting_write(line);
}

static inline uint32_t *stack_pointer(void) {
  uint32_t *sp;
  __asm__ volatile("mov %0, sp" : "=r"(sp));
  return sp;
}

int main(void) {
  uint32_t ticks, started, overhead, nops, slowest = 0, slowest_frame = 0, frames = 0, deepest = 0;
  int result;
  uint32_t *sp, *w;

  SYST_RVR = SYST_TOP;
  SYST_CVR = 0;
  SYST_CSR = SYST_ENABLE | SYST_PROCESSOR_CLOCK;
  /* Counting from its first reload on: before, it reads 0. */
  for (ticks = 0; SYST_CVR == 0; ++ticks) {
    if (ticks == 1000) {
      semihosting_write("qemu: SysTick does not count (is -icount on?)\n");
      return 1;
    }
  }
  /* The count must be exact. */
  nops = counted_nops();
  if (nops != 64) {
    figure("qemu: 64 instructions counted as ", nops, " (is -icount on, at the shift given?)\n");
    return 1;
  }
  /* What the reads around a decode count besides it. */
  started = start();
  overhead = since(started);

  result = runline_open(&player, _binary_show_bin_start,
                        (uint32_t)(_binary_show_bin_end - _binary_show_bin_start), runline_read_memory);
  sp = stack_pointer();
  while (result == RUNLINE_OK || result == RUNLINE_FRAME) {
    uint16_t ms = 0;
    uint32_t spent;
    for (w = sp - STACK_WATCH_WORDS; w < sp; ++w) *w = STACK_PAINT;
    started = start();
    result = runline_next(&player, &ms);
    spent = since(started);
    for (w = sp - STACK_WATCH_WORDS; w < sp && *w == STACK_PAINT; ++w) {
    }
    if (w == sp - STACK_WATCH_WORDS) {
      figure("qemu: the player's stack went past the ", STACK_WATCH_WORDS * 4u, " bytes watched\n");
      return 1;
    }
    if ((uint32_t)(sp - w) * 4u > deepest) deepest = (uint32_t)(sp - w) * 4u;
    if (spent == TOO_LONG) {
      figure("qemu: frame ", frames, " took too long to count its instructions\n");
      return 1;
    }
    spent -= overhead;
    if (result != RUNLINE_FRAME) break;
    if (spent > slowest) slowest = spent, slowest_frame = frames;
    write_frame(ms);
    ++frames;
  }
  if (result != RUNLINE_END) {
    figure("qemu: the player refused the show with error -", (uint32_t)-result, "");
    figure(" after ", frames, " frames\n");
    return 1;
  }
  figure("# ram_bytes ", (uint32_t)sizeof player + deepest, "");
  figure(" = frame ", RUNLINE_COLUMNS, "");
  figure(" + state ", (uint32_t)sizeof player - RUNLINE_COLUMNS, "");
  figure(" + stack ", deepest, "\n");
  figure("# max_decode_instructions ", slowest, "");
  figure(" (frame ", slowest_frame, ")\n");
  return 0;
}
