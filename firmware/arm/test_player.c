/* The test player on a Cortex-M in QEMU: plays the show linked beside it and
 * writes every frame through semihosting as "<duration_ms> <192 lowercase
 * hex>", then "#" lines: the player's state and deepest stack, and the most
 * instructions one frame took to decode.
 *
 * Instructions are counted with QEMU's -icount shift=ICOUNT_SHIFT: every
 * instruction advances the virtual clock by 2^ICOUNT_SHIFT ns, and SysTick,
 * at SYSTICK_HZ, reads that clock finely enough to give them back exactly. */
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
#define SYST_TICKINT 2u
#define SYST_PROCESSOR_CLOCK 4u
#define SYST_TOP 0xFFFFFFu

/* How far below main's stack a decode may reach, painted before each. */
#define STACK_WATCH_WORDS 256u
#define STACK_PAINT 0xC5A3E1D7u

static runline_player player;
static volatile uint32_t wraps; /* SysTick's trips through zero */
static char line[8 + 1 + 2 * RUNLINE_COLUMNS + 2];

void systick_handler(void) { ++wraps; }

/* SysTick counts down and wraps at 24 bits; with one wrap the count is still
 * known, with more it is not. */
typedef struct {
  uint32_t ticks, wraps;
} moment;

static inline moment now(void) {
  moment m;
  m.wraps = wraps;
  m.ticks = SYST_CVR;
  return m;
}

/* The instructions between two moments; 0xFFFFFFFF when SysTick wrapped too
 * often to tell. */
static uint32_t instructions_between(moment a, moment b) {
  uint32_t ticks;
  uint64_t ns;
  const uint32_t trips = b.wraps - a.wraps;
  if (trips > 1 || (trips == 1 && b.ticks <= a.ticks)) return 0xFFFFFFFFu;
  ticks = (a.ticks - b.ticks) & SYST_TOP;
  ns = (uint64_t)ticks * 1000000000u / SYSTICK_HZ;
  return (uint32_t)((ns + (1u << (ICOUNT_SHIFT - 1))) >> ICOUNT_SHIFT);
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
  moment a, b;
  uint32_t overhead, nops, slowest = 0, slowest_frame = 0, frames = 0, deepest = 0;
  int result;
  uint32_t *sp, *w;

  SYST_RVR = SYST_TOP;
  SYST_CVR = 0;
  SYST_CSR = SYST_ENABLE | SYST_TICKINT | SYST_PROCESSOR_CLOCK;
  /* The count must be exact: 256 instructions measure as 256. */
  a = now();
  b = now();
  overhead = instructions_between(a, b);
  a = now();
  __asm__ volatile(".rept 256\n\tnop\n\t.endr");
  b = now();
  nops = instructions_between(a, b) - overhead;
  if (nops != 256) {
    figure("qemu: 256 instructions counted as ", nops, " (is -icount on, at the shift given?)\n");
    return 1;
  }

  result = runline_open(&player, _binary_show_bin_start,
                        (uint32_t)(_binary_show_bin_end - _binary_show_bin_start), runline_read_memory);
  sp = stack_pointer();
  while (result == RUNLINE_OK || result == RUNLINE_FRAME) {
    uint16_t ms = 0;
    uint32_t spent;
    for (w = sp - STACK_WATCH_WORDS; w < sp; ++w) *w = STACK_PAINT;
    a = now();
    result = runline_next(&player, &ms);
    b = now();
    for (w = sp - STACK_WATCH_WORDS; w < sp && *w == STACK_PAINT; ++w) {
    }
    if ((uint32_t)(sp - w) * 4u > deepest) deepest = (uint32_t)(sp - w) * 4u;
    spent = instructions_between(a, b) - overhead;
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
