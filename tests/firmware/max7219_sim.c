/* Runs the MAX7219 example on a simulated ATmega328P at 16 MHz, listens to
 * its SPI output and chip select as twelve chained MAX7219s would, and
 * prints each picture as the modules show it once its last row is latched
 * (SPI at the Uno's 8 MHz):
 *   "<time_us> <192 lowercase hex>"  (the 96 columns, bit r = row r)
 * then "# init ok" when the modules were set up as the sign needs them.
 *   max7219_sim EXAMPLE.elf SECONDS */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "avr_ioport.h"
#include "sim_avr.h"
#include "sim_cycle_timers.h"
#include "sim_elf.h"
#include "sim_io.h"
#include "sim_irq.h"

#define MODULES 12
#define SPSR_ADDRESS 0x4D
#define SPDR_ADDRESS 0x4E
#define SPIF_BIT 0x80
enum {
  REG_DIGIT0 = 1,
  REG_DECODE = 9,
  REG_INTENSITY = 10,
  REG_SCAN_LIMIT = 11,
  REG_SHUTDOWN = 12,
  REG_TEST = 15
};

static struct {
  avr_t *avr;
  uint8_t bytes[2 * MODULES + 1];
  unsigned count;
  uint8_t reg[MODULES][16];
  int started, bad;
} chain;

/* simavr's SPI takes 100 us a byte whatever its clock; the Uno's, at
 * 8 MHz, takes 16 cycles. */
static avr_cycle_count_t byte_sent(avr_t *avr, avr_cycle_count_t when, void *param) {
  (void)when, (void)param;
  avr->data[SPSR_ADDRESS] |= SPIF_BIT;
  return 0;
}

static void on_spi(avr_t *avr, avr_io_addr_t addr, uint8_t v, void *param) {
  (void)addr, (void)param;
  if (chain.count < sizeof chain.bytes) chain.bytes[chain.count] = v;
  ++chain.count;
  avr_cycle_timer_register(avr, 16, byte_sent, NULL);
}

/* Prints the picture the modules show: module m holds columns 8m..8m+7,
 * digit register d+1 row d, bit 7 the module's left column. */
static void print_picture(void) {
  unsigned m, c, d;
  printf("%llu ", (unsigned long long)(chain.avr->cycle / 16));
  for (m = 0; m < MODULES; ++m) {
    for (c = 0; c < 8; ++c) {
      unsigned column = 0;
      for (d = 0; d < 8; ++d) column |= (unsigned)((chain.reg[m][REG_DIGIT0 + d] >> (7 - c)) & 1) << d;
      printf("%02x", column);
    }
  }
  putchar('\n');
}

static void on_chip_select(struct avr_irq_t *irq, uint32_t value, void *param) {
  unsigned w;
  uint8_t reg = 0;
  (void)irq, (void)param;
  if (!value || chain.count == 0) { /* CS falls, or rises when the pins are set up */
    chain.count = 0;
    return;
  }
  /* As CS rises every module takes the word in its shift register: the
   * first word sent has gone through to the last module. */
  if (chain.count != 2 * MODULES) {
    fprintf(stderr, "max7219_sim: %u bytes sent under one chip select\n", chain.count);
    chain.bad = 1;
    return;
  }
  for (w = 0; w < MODULES; ++w) {
    unsigned module = MODULES - 1 - w;
    reg = chain.bytes[2 * w] & 0x0F;
    if (chain.bytes[2 * w] != reg) chain.bad = 1;
    if (reg != chain.bytes[0]) chain.bad = 1; /* the example writes one register in all */
    chain.reg[module][reg] = chain.bytes[2 * w + 1];
  }
  if (reg == REG_SHUTDOWN) chain.started = chain.bytes[1] == 1;
  if (chain.started && reg == REG_DIGIT0 + 6) print_picture();
}

/* simavr's own messages: warnings and errors only, on stderr. */
static void log_to_stderr(avr_t *avr, const int level, const char *format, va_list ap) {
  (void)avr;
  if (level <= LOG_WARNING) vfprintf(stderr, format, ap);
}

/* Asleep until the next timer event: no need to wait for it in real time. */
static void skip_sleep(avr_t *avr, avr_cycle_count_t how_long) { (void)avr, (void)how_long; }

int main(int argc, char **argv) {
  elf_firmware_t firmware;
  unsigned m;
  uint64_t end;
  int state;
  if (argc != 3) {
    fprintf(stderr, "usage: max7219_sim EXAMPLE.elf SECONDS\n");
    return 2;
  }
  avr_global_logger_set(log_to_stderr);
  memset(&firmware, 0, sizeof firmware);
  if (elf_read_firmware(argv[1], &firmware) != 0) return 1;
  chain.avr = avr_make_mcu_by_name("atmega328p");
  if (!chain.avr) return 1;
  avr_init(chain.avr);
  chain.avr->frequency = 16000000;
  chain.avr->sleep = skip_sleep;
  avr_load_firmware(chain.avr, &firmware);
  avr_register_io_write(chain.avr, SPDR_ADDRESS, on_spi, NULL);
  avr_irq_register_notify(avr_io_getirq(chain.avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN2),
                          on_chip_select, NULL);
  end = (uint64_t)strtoul(argv[2], NULL, 10) * 16000000u;
  do {
    state = avr_run(chain.avr);
  } while (state != cpu_Done && state != cpu_Crashed && chain.avr->cycle < end && !chain.bad);
  if (chain.bad || state == cpu_Crashed) {
    fprintf(stderr, "max7219_sim: the modules were driven wrongly (state %d)\n", state);
    return 1;
  }
  for (m = 0; m < MODULES; ++m) {
    const uint8_t *r = chain.reg[m];
    if (r[REG_TEST] || r[REG_DECODE] || r[REG_SCAN_LIMIT] != 7 || r[REG_SHUTDOWN] != 1 || r[REG_DIGIT0 + 7] ||
        r[REG_INTENSITY] > 15) {
      fprintf(stderr, "max7219_sim: module %u is not set up for the sign\n", m);
      return 1;
    }
  }
  printf("# init ok\n");
  return 0;
}
