/* A chain of MAX7219 8 x 8 LED modules on a simulated AVR (simavr), built
 * from the chip's datasheet and the module model alone:
 *   - each module has a 16-bit shift register; module 0 takes the board's
 *     DIN, and what leaves a module's register goes on into the next one's;
 *   - as CS rises, every module latches its 16 bits: the register in bits
 *     11-8 (0 = no operation), the value in bits 7-0;
 *   - its LEDs, seen from the front, follow digit registers 1-8 as the
 *     layout says (--layout), shown only when the module is not shut down,
 *     up to its scan limit, all lit in display test; module 0 stands at the
 *     --layout's entry end of the sign.
 * The SPI's pace follows its registers (SPCR, SPSR). An ATtiny85 has no
 * SPI: its USI in three-wire mode sends, each bit clocked by the program,
 * one USICR write toggling USCK (USITC) and one shifting USIDR (USICLK);
 * the chain takes DO (USIDR's bit 7) as USCK rises, and each half of the
 * clock must last the MAX7219's 50 ns. The program's sleep is skipped; its
 * watchdog resets it as simavr emulates it, and the chain, powered on its
 * own, keeps its registers across. It prints the sign's LEDs each time they
 * settle (no latch for 1 ms) and differ from the last print, with the time
 * of the first latch after the last quiet millisecond (counted from power-up,
 * across resets):
 *   "<time_us> <16 x MODULES lowercase hex>"  (8 x MODULES columns from the
 *                                              left, bit r = row r from the top)
 * then "# controls ok: intensity N" when at the end every module is set up
 * alike for a picture (no decoding, 8 digits scanned, on, no display test).
 * The stack reaching the program's static data fails the run. A watchdog
 * reset prints "# reset <time_us>". --figures prints before the last line
 * "# stack N" (the most bytes of stack the program took, interrupts
 * included) and "# spi_hz N" (the fastest clock of any byte sent: the SPI's
 * divider, or the USI's shortest bit).
 *
 * With --uart FILE the board's UART (the one its USB port reaches) takes
 * the bytes of FILE's lines "<time_us> <hex bytes>", each line's first byte
 * starting at its time or when the line before has gone out, one byte every
 * 10 bit times at --baud (8N1). Each printed picture then also gives when
 * it was done (the last latch of its run) and the modules' intensity:
 *   "<time_us> <hex> <done_us> <intensity>"
 * A byte the board sends fails the run.
 *
 * With --image FILE the flash holds FILE's bytes from address 0 (a board's
 * whole image: the program, as the ELF has it, and what follows it); the
 * ELF still gives the program's static data, for the stack's check.
 *
 *   max7219_chain [--mcu NAME] [--hz N] [--cs PORTBIT] [--modules N]
 *                 [--layout DIGITS,REVERSE_COLUMNS,REVERSE_ROWS,ENTRY]
 *                 [--reset MODULE@MS] [--uart FILE [--baud N]] [--image FILE]
 *                 [--figures] FIRMWARE.elf SECONDS
 * Defaults: atmega328p, 16000000, B2, 12, rows,0,0,left. --layout takes
 * rows|columns, 0|1, 0|1, left|right. --reset clears a module's registers
 * at that moment, as when it is powered after the board. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "avr_extint.h"
#include "avr_ioport.h"
#include "avr_uart.h"
#include "sim_avr.h"
#include "sim_cycle_timers.h"
#include "sim_elf.h"
#include "sim_io.h"
#include "sim_irq.h"

#define MAX_MODULES 32
/* The SPI's registers (data addresses): the same on the ATmega328P, 168,
 * 2560 and 32U4. */
#define SPCR_ADDRESS 0x4C
#define SPSR_ADDRESS 0x4D
#define SPDR_ADDRESS 0x4E
#define SPE 0x40
#define MSTR 0x10
#define SPIF 0x80
#define SPI2X 0x01
/* The ATtiny85's USI. */
#define USICR_ADDRESS 0x2D
#define USIDR_ADDRESS 0x2F
#define USIWM 0x30
#define USIWM_THREE_WIRE 0x10
#define USICS 0x0C
#define USICLK 0x02
#define USITC 0x01

enum {
  REG_DIGIT1 = 1,
  REG_DECODE = 9,
  REG_INTENSITY = 10,
  REG_SCAN_LIMIT = 11,
  REG_SHUTDOWN = 12,
  REG_TEST = 15
};

/* Where the SPI's pins are on port B (the USI's USCK and DO on an ATtiny85,
 * which has no SS), DDRB's data address, where the RAM starts and the UART
 * a board's USB port reaches (an ATmega32U4's own USB aside: USART1). */
static const struct {
  const char *mcu;
  int ss, sck, mosi, usi;
  unsigned ddrb, ram;
  char uart;
} boards[] = {{"atmega328p", 2, 5, 3, 0, 0x24, 0x100, '0'},
              {"atmega168", 2, 5, 3, 0, 0x24, 0x100, '0'},
              {"atmega2560", 0, 1, 2, 0, 0x24, 0x200, '0'},
              {"atmega32u4", 0, 1, 2, 0, 0x24, 0x100, '1'},
              {"attiny85", -1, 2, 1, 1, 0x37, 0x60, 0}};
#define SPL_ADDRESS 0x5D
#define SPH_ADDRESS 0x5E

static struct {
  avr_t *avr;
  unsigned hz, modules, cs_bit;
  int ss, sck, mosi;
  unsigned ddrb;
  int columns_mode, reverse_columns, reverse_rows, entry_right;
  uint16_t shift[MAX_MODULES];
  uint8_t reg[MAX_MODULES][16];
  uint64_t byte_done;   /* the cycle at which the byte in flight has gone out */
  int usck;             /* the USI's clock pin, high or low */
  uint64_t usck_edge;   /* when it last changed */
  uint64_t usck_rise;   /* when it last rose */
  uint64_t usi_bit;     /* the fewest cycles between two rises */
  unsigned fastest_hz;  /* the fastest clock of any byte sent */
  uint64_t burst_start; /* the first latch after 1 ms without one */
  uint64_t burst_end;   /* the last latch so far */
  int in_burst;
  int unlatched; /* bytes sent since the last latch */
  uint8_t leds[8 * MAX_MODULES], printed[8 * MAX_MODULES];
  int printed_any;
  int reset_module;
  uint64_t reset_due; /* when the module is powered, 0 once done */
  int bad;
  /* simavr counts cycles from 0 again after a reset: the time before. */
  uint64_t base;
  avr_io_t watch; /* told of every reset */
  int was_reset;
  /* The UART's input: each byte and the bit time its start bit begins. */
  avr_uart_t *uart;
  unsigned baud;
  size_t fed, count;
  uint8_t *bytes;
  uint64_t *start_bit;
  int uart_mode;
  int printed_intensity;
} chain;

static void fail(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  fputs("max7219_chain: ", stderr);
  vfprintf(stderr, format, ap);
  fputc('\n', stderr);
  va_end(ap);
  chain.bad = 1;
}

/* The time since the board first started, in cycles. */
static uint64_t now(void) { return chain.base + chain.avr->cycle; }

static unsigned long long microseconds(uint64_t cycle) {
  return (unsigned long long)(cycle * 1000000u / chain.hz);
}

/* The intensity every module has, or -1. */
static int common_intensity(void) {
  unsigned m;
  for (m = 1; m < chain.modules; ++m) {
    if ((chain.reg[m][REG_INTENSITY] & 15) != (chain.reg[0][REG_INTENSITY] & 15)) return -1;
  }
  return chain.reg[0][REG_INTENSITY] & 15;
}

/* The LED of a module at row r, column c from its top left. */
static int lit(unsigned m, unsigned r, unsigned c) {
  const uint8_t *reg = chain.reg[m];
  unsigned rr = chain.reverse_rows ? 7 - r : r, cc = chain.reverse_columns ? 7 - c : c, digit, bit;
  if (chain.columns_mode) {
    digit = cc, bit = rr;
  } else {
    digit = rr, bit = 7 - cc;
  }
  if (!(reg[REG_SHUTDOWN] & 1)) return 0;
  if (reg[REG_TEST] & 1) return 1;
  if (digit > (reg[REG_SCAN_LIMIT] & 7u)) return 0;
  if (reg[REG_DECODE] & (1u << digit)) {
    fail("module %u shows digit %u with code-B decoding", m, digit + 1);
    return 0;
  }
  return (reg[REG_DIGIT1 + digit] >> bit) & 1;
}

/* The sign's columns from the left, bit r = row r. */
static void picture(uint8_t *columns) {
  unsigned m, r, c;
  for (m = 0; m < chain.modules; ++m) {
    unsigned position = chain.entry_right ? chain.modules - 1 - m : m;
    for (c = 0; c < 8; ++c) {
      uint8_t column = 0;
      for (r = 0; r < 8; ++r) column |= (uint8_t)(lit(m, r, c) << r);
      columns[8 * position + c] = column;
    }
  }
}

static avr_cycle_count_t settled(avr_t *avr, avr_cycle_count_t when, void *param) {
  unsigned i, n = 8 * chain.modules;
  (void)avr, (void)when, (void)param;
  chain.in_burst = 0;
  if (chain.printed_any && memcmp(chain.leds, chain.printed, n) == 0 &&
      (!chain.uart_mode || common_intensity() == chain.printed_intensity)) {
    return 0;
  }
  memcpy(chain.printed, chain.leds, n);
  chain.printed_any = 1;
  chain.printed_intensity = common_intensity();
  printf("%llu ", microseconds(chain.burst_start));
  for (i = 0; i < n; ++i) printf("%02x", chain.leds[i]);
  if (chain.uart_mode) printf(" %llu %d", microseconds(chain.burst_end), chain.printed_intensity);
  putchar('\n');
  return 0;
}

/* After a latch: the LEDs as they are now, and when this run of latches
 * began (the program's deadline, plus the constant time it takes to start
 * sending). */
static void latched(void) {
  if (!chain.in_burst) chain.burst_start = now();
  chain.burst_end = now();
  chain.in_burst = 1;
  picture(chain.leds);
  avr_cycle_timer_cancel(chain.avr, settled, NULL);
  avr_cycle_timer_register(chain.avr, chain.hz / 1000, settled, NULL);
}

/* One bit into module 0's register; each module's top bit on into the next. */
static void clock_in(unsigned bit) {
  unsigned m;
  for (m = 0; m < chain.modules; ++m) {
    const unsigned out = chain.shift[m] >> 15;
    chain.shift[m] = (uint16_t)(chain.shift[m] << 1 | bit);
    bit = out;
  }
  chain.unlatched = 1;
}

static avr_cycle_count_t byte_sent(avr_t *avr, avr_cycle_count_t when, void *param) {
  (void)when, (void)param;
  avr->data[SPSR_ADDRESS] |= SPIF;
  return 0;
}

/* A byte written to SPDR: it goes out MSB first through the chain. */
static void on_spi(avr_t *avr, avr_io_addr_t addr, uint8_t v, void *param) {
  static const unsigned dividers[4] = {4, 16, 64, 128};
  const uint8_t spcr = avr->data[SPCR_ADDRESS];
  unsigned divider = dividers[spcr & 3];
  int b;
  (void)addr, (void)param;
  const uint8_t ddrb = avr->data[chain.ddrb];
  if (!(spcr & SPE) || !(spcr & MSTR)) fail("a byte written with the SPI off or not master");
  /* SS too: as an input pulled low it would end master mode. */
  if (!(ddrb >> chain.mosi & 1) || !(ddrb >> chain.sck & 1) || !(ddrb >> chain.ss & 1)) {
    fail("a byte written with MOSI, SCK or SS not an output (DDRB 0x%02x)", ddrb);
  }
  if (now() < chain.byte_done) fail("a byte written while the one before is going out");
  if (avr->data[SPSR_ADDRESS] & SPI2X) divider /= 2;
  if (chain.hz / divider > 10000000u)
    fail("an SPI clock of %u Hz; the MAX7219 takes 10 MHz", chain.hz / divider);
  if (chain.hz / divider > chain.fastest_hz) chain.fastest_hz = chain.hz / divider;
  for (b = 7; b >= 0; --b) clock_in((unsigned)v >> b & 1);
  chain.byte_done = now() + 8u * divider;
  avr_cycle_timer_register(avr, 8u * divider, byte_sent, NULL);
}

/* A write to the ATtiny85's USICR: USITC toggles USCK, USICLK shifts USIDR
 * (the strobes read back as 0). Only the program-clocked three-wire mode is
 * modelled, and the counter is not: the program does not read it. */
static void on_usi(avr_t *avr, avr_io_addr_t addr, uint8_t v, void *param) {
  const uint8_t ddrb = avr->data[chain.ddrb];
  (void)param;
  avr->data[addr] = (uint8_t)(v & ~(USICLK | USITC));
  if (!(v & (USICLK | USITC))) return;
  if ((v & USIWM) != USIWM_THREE_WIRE || (v & USICS) != 0) {
    fail("a USI strobe with USICR 0x%02x: only three-wire mode clocked by USICLK is modelled", v);
    return;
  }
  if (v & USITC) {
    if (!(ddrb >> chain.sck & 1) || !(ddrb >> chain.mosi & 1)) {
      fail("the USI clocked with USCK or DO not an output (DDRB 0x%02x)", ddrb);
    }
    if ((now() - chain.usck_edge) * 1000000000u < 50u * chain.hz) {
      fail("USCK changed after %llu ns; the MAX7219 takes 50 ns each way",
           (unsigned long long)((now() - chain.usck_edge) * 1000000000u / chain.hz));
    }
    chain.usck ^= 1;
    chain.usck_edge = now();
    if (chain.usck) {
      if (chain.usck_rise && (!chain.usi_bit || now() - chain.usck_rise < chain.usi_bit)) {
        chain.usi_bit = now() - chain.usck_rise;
        chain.fastest_hz = (unsigned)(chain.hz / chain.usi_bit);
      }
      chain.usck_rise = now();
      clock_in(avr->data[USIDR_ADDRESS] >> 7);
    }
  }
  if (v & USICLK) avr->data[USIDR_ADDRESS] = (uint8_t)(avr->data[USIDR_ADDRESS] << 1);
}

static void on_chip_select(struct avr_irq_t *irq, uint32_t value, void *param) {
  unsigned m;
  (void)irq, (void)param;
  /* A rise with nothing sent since the last (as the pin is set up) latches
   * the same words again: no change. */
  if (!value || !chain.unlatched) return;
  if (now() < chain.byte_done || chain.usck) fail("CS rose while a byte was going out");
  if (!(chain.avr->data[chain.ddrb] >> chain.cs_bit & 1)) fail("CS rose as an input's pull-up");
  chain.unlatched = 0;
  for (m = 0; m < chain.modules; ++m) {
    const unsigned reg = chain.shift[m] >> 8 & 0x0F;
    if (reg != 0) chain.reg[m][reg] = (uint8_t)chain.shift[m];
  }
  latched();
}

static avr_cycle_count_t power_up(avr_t *avr, avr_cycle_count_t when, void *param) {
  (void)avr, (void)when, (void)param;
  /* Control registers cleared (shut down); digits hold whatever they hold. */
  memset(chain.reg[chain.reset_module], 0x5A, sizeof chain.reg[0]);
  chain.reg[chain.reset_module][REG_DECODE] = 0;
  chain.reg[chain.reset_module][REG_INTENSITY] = 0;
  chain.reg[chain.reset_module][REG_SCAN_LIMIT] = 0;
  chain.reg[chain.reset_module][REG_SHUTDOWN] = 0;
  chain.reg[chain.reset_module][REG_TEST] = 0;
  chain.shift[chain.reset_module] = 0;
  chain.reset_due = 0;
  latched();
  return 0;
}

/* Sets a timer for an absolute time. */
static void at(uint64_t cycle, avr_cycle_timer_t timer) {
  avr_cycle_timer_cancel(chain.avr, timer, NULL);
  avr_cycle_timer_register(chain.avr, cycle > now() ? cycle - now() : 1, timer, NULL);
}

static uint64_t byte_cycle(size_t i) { return chain.start_bit[i] * chain.hz / chain.baud; }

/* The next byte's start bit: simavr's UART has it 8N1 bits later. Its own
 * count of a byte's time has a parity bit that 8N1 has not: set right from
 * the board's divider, so that the board reads at its own pace. */
static avr_cycle_count_t feed(avr_t *avr, avr_cycle_count_t when, void *param) {
  avr_uart_t *u = chain.uart;
  const unsigned divider = (avr_regbit_get(avr, u->ubrrl) | (unsigned)avr_regbit_get(avr, u->ubrrh) << 8) + 1;
  (void)when, (void)param;
  u->cycles_per_byte = 10u * 8u * divider * (avr_regbit_get(avr, u->u2x) ? 1u : 2u);
  avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ(u->name), UART_IRQ_INPUT), chain.bytes[chain.fed]);
  if (++chain.fed < chain.count) at(byte_cycle(chain.fed), feed);
  return 0;
}

static void on_uart_output(struct avr_irq_t *irq, uint32_t value, void *param) {
  (void)irq, (void)param;
  fail("the board sent 0x%02x", (unsigned)value);
}

/* After a reset: the time goes on, the pins are inputs again (USCK low,
 * no bit under way), and the timers simavr dropped are set again; the
 * chain, powered on its own, keeps what it holds. */
static void watch_reset(avr_io_t *io) {
  (void)io;
  chain.was_reset = 1;
}

static void resume_after_reset(uint64_t cycle_before) {
  if (chain.avr->cycle < cycle_before) chain.base += cycle_before;
  printf("# reset %llu\n", microseconds(now()));
  chain.byte_done = 0;
  chain.usck = 0;
  chain.usck_rise = 0;
  if (chain.in_burst) at(chain.burst_end + chain.hz / 1000, settled);
  if (chain.reset_due) at(chain.reset_due, power_up);
  if (chain.fed < chain.count) at(byte_cycle(chain.fed), feed);
}

/* Reads the --uart file: each line's bytes and when their start bits
 * begin. */
static int read_uart_file(const char *path) {
  FILE *f = fopen(path, "r");
  unsigned long long us;
  uint64_t bit = 0;
  size_t capacity = 0;
  int c;
  if (!f) return 0;
  while (fscanf(f, "%llu", &us) == 1) {
    const uint64_t line_bit = (us * chain.baud + 999999u) / 1000000u;
    unsigned byte;
    if (line_bit > bit) bit = line_bit;
    while ((c = fgetc(f)) == ' ') {
    }
    if (c == '\n' || c == EOF) continue;
    ungetc(c, f);
    while (fscanf(f, "%2x", &byte) == 1) {
      if (chain.count == capacity) {
        capacity = capacity ? 2 * capacity : 4096;
        chain.bytes = realloc(chain.bytes, capacity);
        chain.start_bit = realloc(chain.start_bit, capacity * sizeof *chain.start_bit);
        if (!chain.bytes || !chain.start_bit) return 0;
      }
      chain.bytes[chain.count] = (uint8_t)byte;
      chain.start_bit[chain.count++] = bit;
      bit += 10;
      c = fgetc(f);
      if (c != EOF && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) break;
      ungetc(c, f);
    }
  }
  c = ferror(f) || !feof(f);
  fclose(f);
  return !c;
}

/* The --image file into the flash from address 0. */
static int load_image(const char *path) {
  FILE *f = fopen(path, "rb");
  const size_t room = (size_t)chain.avr->flashend + 1;
  size_t n;
  if (!f) return 0;
  n = fread(chain.avr->flash, 1, room, f);
  n = ferror(f) || fgetc(f) != EOF ? 0 : n;
  fclose(f);
  return n > 0;
}

/* simavr's own messages: warnings and errors only, on stderr. */
static void log_to_stderr(avr_t *avr, const int level, const char *format, va_list ap) {
  (void)avr;
  if (level <= LOG_WARNING) vfprintf(stderr, format, ap);
}

/* Asleep until the next timer event: no need to wait for it in real time. */
static void skip_sleep(avr_t *avr, avr_cycle_count_t how_long) { (void)avr, (void)how_long; }

static int usage(void) {
  fprintf(stderr,
          "usage: max7219_chain [--mcu NAME] [--hz N] [--cs PORTBIT] [--modules N]\n"
          "                     [--layout rows|columns,0|1,0|1,left|right] [--reset MODULE@MS]\n"
          "                     [--uart FILE [--baud N]] [--image FILE] [--figures] FIRMWARE.elf SECONDS\n");
  return 2;
}

int main(int argc, char **argv) {
  const char *mcu = "atmega328p", *layout = "rows,0,0,left", *reset = NULL, *uart = NULL, *image = NULL;
  char cs_port = 'B', digits[16] = "", entry[16] = "";
  static elf_firmware_t firmware; /* simavr keeps parts of it for the run */
  unsigned b, m, seconds;
  uint64_t end;
  unsigned static_end, lowest_sp = 0xFFFF, sp;
  uint64_t cycle_before;
  int i, state, intensity = -1, figures = 0;
  chain.hz = 16000000;
  chain.modules = 12;
  chain.cs_bit = 2;
  chain.baud = 115200;
  for (i = 1; i < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "--figures")) {
      figures = 1;
      --i;
    } else if (i + 1 == argc) {
      return usage();
    } else if (!strcmp(argv[i], "--mcu")) {
      mcu = argv[i + 1];
    } else if (!strcmp(argv[i], "--hz")) {
      chain.hz = (unsigned)strtoul(argv[i + 1], NULL, 10);
    } else if (!strcmp(argv[i], "--cs")) {
      if (sscanf(argv[i + 1], "%c%u", &cs_port, &chain.cs_bit) != 2 || cs_port != 'B' || chain.cs_bit > 7) {
        return usage();
      }
    } else if (!strcmp(argv[i], "--modules")) {
      chain.modules = (unsigned)strtoul(argv[i + 1], NULL, 10);
    } else if (!strcmp(argv[i], "--layout")) {
      layout = argv[i + 1];
    } else if (!strcmp(argv[i], "--reset")) {
      reset = argv[i + 1];
    } else if (!strcmp(argv[i], "--uart")) {
      uart = argv[i + 1];
    } else if (!strcmp(argv[i], "--image")) {
      image = argv[i + 1];
    } else if (!strcmp(argv[i], "--baud")) {
      chain.baud = (unsigned)strtoul(argv[i + 1], NULL, 10);
    } else {
      return usage();
    }
  }
  if (argc - i != 2 || chain.modules < 1 || chain.modules > MAX_MODULES || chain.hz == 0 || chain.baud == 0) {
    return usage();
  }
  if (sscanf(layout, "%15[a-z],%d,%d,%15[a-z]", digits, &chain.reverse_columns, &chain.reverse_rows, entry) !=
          4 ||
      (strcmp(digits, "rows") && strcmp(digits, "columns")) ||
      (strcmp(entry, "left") && strcmp(entry, "right"))) {
    return usage();
  }
  chain.columns_mode = !strcmp(digits, "columns");
  chain.entry_right = !strcmp(entry, "right");
  for (b = 0; b < sizeof boards / sizeof boards[0] && strcmp(boards[b].mcu, mcu); ++b) {
  }
  if (b == sizeof boards / sizeof boards[0]) return usage();
  chain.ss = boards[b].ss, chain.sck = boards[b].sck, chain.mosi = boards[b].mosi;
  chain.ddrb = boards[b].ddrb;
  seconds = (unsigned)strtoul(argv[i + 1], NULL, 10);

  avr_global_logger_set(log_to_stderr);
  memset(&firmware, 0, sizeof firmware);
  if (elf_read_firmware(argv[i], &firmware) != 0) {
    fprintf(stderr, "max7219_chain: cannot load %s\n", argv[i]);
    return 1;
  }
  chain.avr = avr_make_mcu_by_name(mcu);
  if (!chain.avr) return 1;
  avr_init(chain.avr);
  chain.avr->frequency = chain.hz;
  chain.avr->sleep = skip_sleep;
  avr_load_firmware(chain.avr, &firmware);
  if (image && !load_image(image)) {
    fprintf(stderr, "max7219_chain: cannot load the image %s into the flash\n", image);
    return 1;
  }
  /* The program takes no external interrupt. Left strict, simavr polls INT0
   * every cycle while its pin is low (on an ATtiny85 the clock pin, low
   * between bytes), and the run takes ten times as long. */
  avr_extint_set_strict_lvl_trig(chain.avr, 0, 0);
  avr_register_io_write(chain.avr, boards[b].usi ? USICR_ADDRESS : SPDR_ADDRESS,
                        boards[b].usi ? on_usi : on_spi, NULL);
  avr_irq_register_notify(
      avr_io_getirq(chain.avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN0 + (int)chain.cs_bit),
      on_chip_select, NULL);
  if (reset) {
    unsigned ms;
    if (sscanf(reset, "%d@%u", &chain.reset_module, &ms) != 2 || chain.reset_module < 0 ||
        (unsigned)chain.reset_module >= chain.modules) {
      return usage();
    }
    chain.reset_due = (uint64_t)ms * (chain.hz / 1000);
    at(chain.reset_due, power_up);
  }
  chain.watch.kind = "max7219_chain";
  chain.watch.reset = watch_reset;
  avr_register_io(chain.avr, &chain.watch);
  if (uart) {
    avr_io_t *io;
    chain.uart_mode = 1;
    if (!boards[b].uart) {
      fprintf(stderr, "max7219_chain: the %s has no UART\n", mcu);
      return 2;
    }
    for (io = chain.avr->io_port; io; io = io->next) {
      if (!strcmp(io->kind, "uart") && ((avr_uart_t *)io)->name == boards[b].uart)
        chain.uart = (avr_uart_t *)io;
    }
    if (!chain.uart || !read_uart_file(uart)) {
      fprintf(stderr, "max7219_chain: cannot feed %s to the UART\n", uart);
      return 1;
    }
    avr_irq_register_notify(avr_io_getirq(chain.avr, AVR_IOCTL_UART_GETIRQ(boards[b].uart), UART_IRQ_OUTPUT),
                            on_uart_output, NULL);
    if (chain.count) at(byte_cycle(0), feed);
  }
  end = (uint64_t)seconds * chain.hz;
  static_end = boards[b].ram + firmware.datasize + firmware.bsssize;
  do {
    cycle_before = chain.avr->cycle;
    state = avr_run(chain.avr);
    if (chain.was_reset) {
      chain.was_reset = 0;
      resume_after_reset(cycle_before);
    }
    sp = chain.avr->data[SPL_ADDRESS] | (unsigned)chain.avr->data[SPH_ADDRESS] << 8;
    if (sp < lowest_sp) lowest_sp = sp;
  } while (state != cpu_Done && state != cpu_Crashed && now() < end && !chain.bad);
  free(chain.bytes);
  free(chain.start_bit);
  /* A push writes at SP, then lowers it. */
  if (lowest_sp + 1 < static_end) {
    fail("the stack reached %u bytes into the %u bytes of static data", static_end - lowest_sp - 1,
         static_end - boards[b].ram);
  }
  if (figures) {
    printf("# stack %u\n", chain.avr->ramend - lowest_sp);
    printf("# spi_hz %u\n", chain.fastest_hz);
  }
  if (chain.bad || state == cpu_Crashed) {
    if (state == cpu_Crashed) fprintf(stderr, "max7219_chain: the program crashed\n");
    return 1;
  }
  for (m = 0; m < chain.modules; ++m) {
    const uint8_t *r = chain.reg[m];
    if (r[REG_TEST] & 1 || r[REG_DECODE] || (r[REG_SCAN_LIMIT] & 7) != 7 || !(r[REG_SHUTDOWN] & 1) ||
        (intensity >= 0 && (r[REG_INTENSITY] & 15) != intensity)) {
      fprintf(stderr, "max7219_chain: module %u is not set up for a picture\n", m);
      return 1;
    }
    intensity = r[REG_INTENSITY] & 15;
  }
  printf("# controls ok: intensity %d\n", intensity);
  return 0;
}
