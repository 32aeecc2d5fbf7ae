/* A board with its bootloader on simavr, its UART on a pseudo-terminal, for
 * an uploader (ours or avrdude) to write through as through a USB port:
 *   - the bootloader's hex is loaded at its address and the chip starts
 *     there on every reset (the BOOTRST fuse); the flash is given the bytes
 *     a hex carries past its end (Optiboot's jump to the application, which
 *     a real chip's program counter reaches by wrapping round);
 *   - the chip starts as after an external reset (EXTRF in MCUSR), and
 *     again each time the terminal's slave side is opened: the open stands
 *     in for the DTR line's auto-reset (a master sees POLLHUP while no
 *     slave is open);
 *   - the UART's bytes pass at the chip's own rate; while the host's line
 *     is set to another rate (more than 5 % off), each byte arrives
 *     garbled, as on a wire;
 *   - the simulation is paced to real time.
 * The slave's path is written to --pty FILE. It prints when the chip
 * starts the application (its code runs below the bootloader), and how
 * long after the host's last byte:
 *   "# application <time_us> <after_us>"
 * and "# stopped <time_us>" when simavr stops the chip (a jump onto itself
 * with interrupts off); a new reset starts it again. At the end (SECONDS
 * of real time, or SIGTERM) the application's flash is written to
 * --flash FILE.
 *
 * With --modules, the firmware tests' chain of MAX7219 modules hangs on the
 * board's SPI (CS on the SPI's own SS pin: D10 on an Uno, 53 on a Mega), and the sign's
 * pictures are printed as max7219_chain prints them:
 *   "<time_us> <16 x MODULES lowercase hex>"
 *
 *   board_sim [--mcu NAME] [--hz N] [--boot HEX] [--app HEX] --pty FILE
 *             [--flash FILE] [--modules N [--layout L]] SECONDS
 * Without --boot the application starts at address 0 (a board whose
 * application, not a bootloader, answers). */
#define _XOPEN_SOURCE 700
#define _DEFAULT_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "avr_uart.h"
#include "sim_avr.h"
#include "sim_hex.h"
#include "sim_io.h"
#include "sim_irq.h"

/* The chain of MAX7219 modules the firmware tests drive, taken whole: its
 * model, its pictures' lines, its own main renamed out of the way. */
#define main max7219_chain_main
#include "../firmware/max7219_chain.c"
#undef main

#define MCUSR_ADDRESS 0x54
#define EXTRF 0x02
#define QUEUE_BYTES 65536

static struct {
  avr_t *avr;
  unsigned hz;
  int master;
  int slave_open;
  avr_uart_t *uart;
  uint64_t base;      /* cycles before the last reset */
  uint64_t next_feed; /* when the next byte may start into the UART */
  int fifo_full;
  uint8_t queue[QUEUE_BYTES]; /* from the host, not yet on the wire */
  size_t head, tail;
  uint32_t app_bytes;
  int trace;
  unsigned long behind; /* looks at the host more than a second late */
  int in_app;           /* running the application since the last reset */
  int stopped;          /* simavr stopped the chip (a loop onto itself) */
  uint64_t last_fed;    /* when the host's last byte went in */
  avr_io_t watch;       /* told of every reset */
} board;

static volatile sig_atomic_t stop;

static void on_term(int sig) {
  (void)sig;
  stop = 1;
}

static uint64_t sim_now(void) { return board.base + board.avr->cycle; }

/* The chip's UART rate, from its divider: UCSRnA (U2Xn in bit 1) and
 * UBRRn at the same data addresses on all these chips, USART0 at 0xC0 and
 * USART1 at 0xC8. */
static unsigned chip_baud(void) {
  const unsigned base = board.uart->name == '1' ? 0xC8 : 0xC0;
  const uint8_t *data = board.avr->data;
  const unsigned divider = (data[base + 4] | (unsigned)(data[base + 5] & 0x0F) << 8) + 1;
  return board.hz / (divider * (data[base] & 0x02 ? 8u : 16u));
}

static unsigned host_baud(void) {
  static const struct {
    speed_t code;
    unsigned baud;
  } rates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
               {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
               {B230400, 230400}, {B460800, 460800}, {B500000, 500000}, {B1000000, 1000000}};
  struct termios t;
  size_t i;
  if (tcgetattr(board.master, &t) != 0) return 0;
  for (i = 0; i < sizeof rates / sizeof rates[0]; ++i) {
    if (cfgetospeed(&t) == rates[i].code) return rates[i].baud;
  }
  return 0;
}

/* A byte as the other side reads it: itself when both rates agree. */
static uint8_t on_the_wire(uint8_t byte) {
  const unsigned chip = chip_baud(), host = host_baud();
  const unsigned diff = chip > host ? chip - host : host - chip;
  return diff * 20u <= chip ? byte : (uint8_t)(byte ^ 0xA5);
}

static void on_output(struct avr_irq_t *irq, uint32_t value, void *param) {
  uint8_t byte = on_the_wire((uint8_t)value);
  (void)irq, (void)param;
  if (board.trace)
    fprintf(stderr, "%llu out %02x%s\n", (unsigned long long)sim_now(), byte,
            board.slave_open ? "" : " dropped");
  if (board.slave_open && write(board.master, &byte, 1) != 1) board.slave_open = 0;
}

static void on_xoff(struct avr_irq_t *irq, uint32_t value, void *param) {
  (void)irq, (void)param;
  board.fifo_full = value != 0;
}

/* The cycles a byte takes on the wire: 8N1. */
static uint64_t byte_cycles(void) { return 10u * (uint64_t)board.hz / chip_baud(); }

static void feed_uart(void) {
  if (board.head == board.tail || board.fifo_full || sim_now() < board.next_feed) return;
  /* simavr's own count of a byte's time has a parity bit that 8N1 has
   * not, and may date from before the divider was set: the byte's time
   * from the divider as it is now, so that the chip reads at its pace. */
  board.uart->cycles_per_byte = byte_cycles();
  /* The chip holds two received bytes: a third that comes in before it
   * reads one is lost (a data overrun), as while a bootloader flashes its
   * LED at start. */
  if (((unsigned)board.uart->input.write - board.uart->input.read) % uart_fifo_fifo_size >= 2) {
    if (board.trace)
      fprintf(stderr, "%llu lost %02x\n", (unsigned long long)sim_now(), board.queue[board.head]);
    board.head = (board.head + 1) % QUEUE_BYTES;
    board.next_feed = sim_now() + byte_cycles();
    return;
  }
  if (board.trace)
    fprintf(stderr, "%llu in %02x pc %x ucsrb %02x\n", (unsigned long long)sim_now(), board.queue[board.head],
            (unsigned)board.avr->pc, board.avr->data[0xC1]);
  avr_raise_irq(avr_io_getirq(board.avr, AVR_IOCTL_UART_GETIRQ(board.uart->name), UART_IRQ_INPUT),
                on_the_wire(board.queue[board.head]));
  board.head = (board.head + 1) % QUEUE_BYTES;
  board.next_feed = sim_now() + byte_cycles();
  board.last_fed = sim_now();
}

/* An external reset: the bootloader runs and sees EXTRF. */
static void external_reset(void) {
  const uint64_t before = board.avr->cycle;
  if (board.trace) fprintf(stderr, "%llu reset\n", (unsigned long long)sim_now());
  avr_reset(board.avr);
  /* Some versions of simavr count from 0 again after a reset. */
  if (board.avr->cycle < before) board.base += before;
  board.avr->data[MCUSR_ADDRESS] |= EXTRF;
  board.head = board.tail = 0;
  board.next_feed = sim_now();
  board.fifo_full = 0;
  board.stopped = 0;
}

static void take_input(struct pollfd *p);

/* What the host did: opened or closed the slave, sent bytes. */
static void poll_host(int timeout_ms) {
  struct pollfd p = {board.master, POLLIN, 0};
  int open;
  if (poll(&p, 1, timeout_ms) < 0) return;
  open = !(p.revents & POLLHUP);
  if (board.trace && open != board.slave_open)
    fprintf(stderr, "%llu %s\n", (unsigned long long)sim_now(), open ? "opened" : "closed");
  /* What the host sent before it closed the port reaches the chip before
   * the next open resets it. */
  if (p.revents & POLLIN) take_input(&p);
  if (open && !board.slave_open) external_reset();
  board.slave_open = open;
}

static void take_input(struct pollfd *p) {
  for (;;) {
    uint8_t bytes[256];
    const ssize_t n = read(board.master, bytes, sizeof bytes);
    ssize_t i;
    if (n <= 0) break;
    for (i = 0; i < n; ++i) {
      if ((board.tail + 1) % QUEUE_BYTES == board.head) break;
      board.queue[board.tail] = bytes[i];
      board.tail = (board.tail + 1) % QUEUE_BYTES;
    }
    if (poll(p, 1, 0) <= 0 || !(p->revents & POLLIN)) break;
  }
}

/* The hex's bytes into the flash, which grows for bytes past its end. */
static int load_hex(const char *path, uint32_t *lowest) {
  ihex_chunk_p chunks;
  const int n = read_ihex_chunks(path, &chunks);
  int i;
  if (n <= 0) return 0;
  *lowest = UINT32_MAX;
  for (i = 0; i < n; ++i) {
    const uint32_t end = chunks[i].baseaddr + chunks[i].size;
    if (end > board.avr->flashend + 1) {
      const uint32_t old = board.avr->flashend + 1;
      board.avr->flash = realloc(board.avr->flash, end);
      if (!board.avr->flash) return 0;
      memset(board.avr->flash + old, 0xFF, end - old);
      board.avr->flashend = end - 1;
    }
    memcpy(board.avr->flash + chunks[i].baseaddr, chunks[i].data, chunks[i].size);
    if (chunks[i].baseaddr < *lowest) *lowest = chunks[i].baseaddr;
  }
  free_ihex_chunks(chunks);
  return 1;
}

static int open_master(const char *pty_file) {
  FILE *f;
  const char *name;
  int slave;
  board.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (board.master < 0 || grantpt(board.master) != 0 || unlockpt(board.master) != 0) return 0;
  name = ptsname(board.master);
  if (!name) return 0;
  /* A master shows POLLHUP only once a slave has been opened and closed. */
  slave = open(name, O_RDWR | O_NOCTTY);
  if (slave < 0 || close(slave) != 0) return 0;
  f = fopen(pty_file, "w");
  if (!f) return 0;
  fprintf(f, "%s\n", name);
  return fclose(f) == 0;
}

static unsigned long long sim_us(uint64_t cycles) {
  return (unsigned long long)(cycles * 1000000u / board.hz);
}

/* The application runs: when, and how long after the host's last byte. */
static void started(void) {
  board.in_app = 1;
  printf("# application %llu %llu\n", sim_us(sim_now()), sim_us(sim_now() - board.last_fed));
  fflush(stdout);
}

static void reset_seen(avr_io_t *io) {
  (void)io;
  board.in_app = 0;
  /* The chain, powered on its own, keeps what it holds; simavr dropped
   * its timers. */
  if (chain.avr) {
    chain.byte_done = 0;
    if (chain.in_burst) at(chain.burst_end + chain.hz / 1000, settled);
  }
}

static double wall_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Runs the chip as fast as the wall clock goes, listening to the host. */
static int run(double seconds) {
  const double start = wall_seconds();
  double elapsed;
  while (!stop && (elapsed = wall_seconds() - start) < seconds) {
    /* A millisecond at most between looks at the host, even when the
     * simulation falls behind the wall clock. */
    const uint64_t wall = (uint64_t)(elapsed * board.hz),
                   target = wall < sim_now() + board.hz / 1000 ? wall : sim_now() + board.hz / 1000;
    if (wall > sim_now() + board.hz) ++board.behind;
    while (!board.stopped && sim_now() < target) {
      uint64_t before = board.avr->cycle;
      int state;
      feed_uart();
      state = avr_run(board.avr);
      if (board.avr->cycle < before) board.base += before; /* a reset of its own (watchdog) */
      if (!board.in_app && board.avr->pc < board.app_bytes) started();
      if (state == cpu_Crashed) {
        fprintf(stderr, "board_sim: the chip crashed\n");
        return 0;
      }
      if (state == cpu_Done) {
        /* Its program loops onto itself: the board is still there. */
        printf("# stopped %llu\n", sim_us(sim_now()));
        fflush(stdout);
        board.stopped = 1;
        break;
      }
    }
    poll_host(sim_now() < wall ? 0 : 1);
  }
  return 1;
}

static void dump_flash(const char *path) {
  FILE *f = fopen(path, "wb");
  if (!f) return;
  fwrite(board.avr->flash, 1, board.app_bytes, f);
  fclose(f);
}

static void quiet(avr_t *avr, const int level, const char *format, va_list ap) {
  (void)avr;
  if (level <= LOG_ERROR) vfprintf(stderr, format, ap);
}

static void no_sleep(avr_t *avr, avr_cycle_count_t how_long) { (void)avr, (void)how_long; }

static int sim_usage(void) {
  fprintf(stderr,
          "usage: board_sim [--mcu NAME] [--hz N] [--boot HEX] [--app HEX] --pty FILE [--flash FILE]\n"
          "                 [--modules N [--layout rows|columns,0|1,0|1,left|right]] SECONDS\n");
  return 2;
}

/* The chain on the board's SPI (--modules), as max7219_chain sets it up;
 * its pictures are printed as max7219_chain prints them. */
static int attach_chain(const char *mcu, const char *layout) {
  char digits[16] = "", entry[16] = "";
  unsigned b;
  for (b = 0; b < sizeof boards / sizeof boards[0] && strcmp(boards[b].mcu, mcu); ++b) {
  }
  if (b == sizeof boards / sizeof boards[0] || boards[b].usi || chain.modules < 1 ||
      chain.modules > MAX_MODULES ||
      sscanf(layout, "%15[a-z],%d,%d,%15[a-z]", digits, &chain.reverse_columns, &chain.reverse_rows, entry) !=
          4) {
    return 0;
  }
  chain.columns_mode = !strcmp(digits, "columns");
  chain.entry_right = !strcmp(entry, "right");
  chain.ss = boards[b].ss, chain.sck = boards[b].sck, chain.mosi = boards[b].mosi;
  chain.ddrb = boards[b].ddrb;
  chain.cs_bit = (unsigned)boards[b].ss;
  chain.avr = board.avr;
  chain.hz = board.hz;
  avr_register_io_write(board.avr, SPDR_ADDRESS, on_spi, NULL);
  avr_irq_register_notify(
      avr_io_getirq(board.avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN0 + (int)chain.cs_bit),
      on_chip_select, NULL);
  return 1;
}

static int set_up(const char *mcu, const char *boot, const char *app) {
  uint32_t boot_at = 0, app_at = 0, flags = 0;
  avr_io_t *io;
  board.avr = avr_make_mcu_by_name(mcu);
  if (!board.avr) return 0;
  avr_init(board.avr);
  board.avr->frequency = board.hz;
  board.avr->sleep = no_sleep;
  board.app_bytes = board.avr->flashend + 1;
  memset(board.avr->flash, 0xFF, board.app_bytes);
  if (app && !load_hex(app, &app_at)) return 0;
  if (boot) {
    if (!load_hex(boot, &boot_at)) return 0;
    board.app_bytes = boot_at;
  }
  board.avr->reset_pc = boot_at;
  board.avr->pc = boot_at;
  board.avr->data[MCUSR_ADDRESS] |= EXTRF;
  for (io = board.avr->io_port; io; io = io->next) {
    /* The UART the USB port reaches: USART0, or USART1 on a chip without. */
    if (!strcmp(io->kind, "uart") && (!board.uart || ((avr_uart_t *)io)->name < board.uart->name)) {
      board.uart = (avr_uart_t *)io;
    }
  }
  if (!board.uart) return 0;
  board.watch.kind = "board_sim";
  board.watch.reset = reset_seen;
  avr_register_io(board.avr, &board.watch);
  /* No echo of the chip's bytes on stdout, no sleeping while it polls. */
  avr_ioctl(board.avr, AVR_IOCTL_UART_SET_FLAGS(board.uart->name), &flags);
  avr_irq_register_notify(avr_io_getirq(board.avr, AVR_IOCTL_UART_GETIRQ(board.uart->name), UART_IRQ_OUTPUT),
                          on_output, NULL);
  avr_irq_register_notify(
      avr_io_getirq(board.avr, AVR_IOCTL_UART_GETIRQ(board.uart->name), UART_IRQ_OUT_XOFF), on_xoff, NULL);
  return 1;
}

int main(int argc, char **argv) {
  const char *mcu = "atmega328p", *boot = NULL, *app = NULL, *pty = NULL, *flash = NULL,
             *layout = "rows,0,0,left";
  int i;
  board.hz = 16000000;
  for (i = 1; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "--mcu")) {
      mcu = argv[i + 1];
    } else if (!strcmp(argv[i], "--hz")) {
      board.hz = (unsigned)strtoul(argv[i + 1], NULL, 10);
    } else if (!strcmp(argv[i], "--boot")) {
      boot = argv[i + 1];
    } else if (!strcmp(argv[i], "--app")) {
      app = argv[i + 1];
    } else if (!strcmp(argv[i], "--pty")) {
      pty = argv[i + 1];
    } else if (!strcmp(argv[i], "--flash")) {
      flash = argv[i + 1];
    } else if (!strcmp(argv[i], "--modules")) {
      chain.modules = (unsigned)strtoul(argv[i + 1], NULL, 10);
    } else if (!strcmp(argv[i], "--layout")) {
      layout = argv[i + 1];
    } else {
      return sim_usage();
    }
  }
  if (argc - i != 1 || !pty || board.hz == 0) return sim_usage();
  board.trace = getenv("BOARD_SIM_TRACE") != NULL;
  avr_global_logger_set(quiet);
  if (!set_up(mcu, boot, app)) {
    fprintf(stderr, "board_sim: cannot set up the %s\n", mcu);
    return 1;
  }
  if (chain.modules && !attach_chain(mcu, layout)) return sim_usage();
  signal(SIGTERM, on_term);
  signal(SIGINT, on_term);
  if (!open_master(pty)) {
    fprintf(stderr, "board_sim: cannot open a pseudo-terminal: %s\n", strerror(errno));
    return 1;
  }
  i = run(strtod(argv[argc - 1], NULL));
  if (flash) dump_flash(flash);
  if (board.trace)
    fprintf(stderr, "behind %lu, simulated %.3f s\n", board.behind, (double)sim_now() / board.hz);
  return i ? 0 : 1;
}
