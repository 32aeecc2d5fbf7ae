/* The simulator's host: runs the test player on a simulated ATmega328P at
 * 16 MHz over a packed show and prints each frame as
 * "<duration_ms> <192 lowercase hex>", then "#" lines with the figures.
 *   host TEST_PLAYER.elf SHOW.bin PLAYER_FLASH_BYTES
 * The player's stack is measured twice over the whole show: by the stack
 * pointer during each call of runline_next, and by painting the free RAM
 * before the first call and seeing at the end how far down it was written
 * ("# stack_painted_bytes": a byte the player reserved but never wrote, or
 * wrote with the paint's value, goes unseen). */
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "protocol.h"
#include "sim_avr.h"
#include "sim_elf.h"
#include "sim_io.h"

#define GPIOR0_ADDRESS 0x3E
#define GPIOR1_ADDRESS 0x4A
#define RAM_START 0x100
#define PAINT 0xA5
#define COLUMNS 96
/* Two minutes at 16 MHz: far more than any show needs to decode. */
#define MAX_CYCLES (120ull * 16000000ull)

static struct {
  uint8_t sent[2 + COLUMNS];
  unsigned count;
  int decoding;
  uint64_t decode_start, max_cycles;
  unsigned long frames, slowest_frame;
  uint16_t sp_at_start;
  unsigned deepest_stack; /* the most bytes of stack one call of runline_next took, over the whole show */
  uint16_t static_end;    /* the first byte after the test player's static data */
  uint16_t painted_top;   /* the stack pointer at the first call, when the RAM below was painted */
  int done;
  int8_t result;
  unsigned state_bytes;
} run;

static uint16_t stack_pointer(const avr_t *avr) {
  return (uint16_t)(avr->data[R_SPL] | (avr->data[R_SPH] << 8));
}

static void on_data(avr_t *avr, avr_io_addr_t addr, uint8_t v, void *param) {
  (void)avr, (void)addr, (void)param;
  if (run.count < sizeof run.sent) run.sent[run.count] = v;
  ++run.count;
}

static void on_command(avr_t *avr, avr_io_addr_t addr, uint8_t v, void *param) {
  unsigned i;
  (void)addr, (void)param;
  switch (v) {
    case CMD_DECODE_START:
      run.decoding = 1;
      run.decode_start = avr->cycle;
      run.sp_at_start = stack_pointer(avr);
      if (!run.painted_top) {
        run.painted_top = run.sp_at_start;
        memset(avr->data + run.static_end, PAINT, (size_t)(run.painted_top + 1 - run.static_end));
      }
      break;
    case CMD_DECODE_END:
      run.decoding = 0;
      if (avr->cycle - run.decode_start > run.max_cycles) {
        run.max_cycles = avr->cycle - run.decode_start;
        run.slowest_frame = run.frames;
      }
      break;
    case CMD_FRAME:
      if (run.count != sizeof run.sent) {
        fprintf(stderr, "simulate: frame %lu came with %u bytes\n", run.frames, run.count);
        exit(1);
      }
      printf("%u ", (unsigned)(run.sent[0] | (run.sent[1] << 8)));
      for (i = 0; i < COLUMNS; ++i) printf("%02x", run.sent[2 + i]);
      putchar('\n');
      ++run.frames;
      break;
    case CMD_DONE:
      run.result = (int8_t)run.sent[0];
      run.state_bytes = (unsigned)(run.sent[1] | (run.sent[2] << 8));
      run.done = 1;
      break;
    default:
      fprintf(stderr, "simulate: unknown command %u from the test player\n", v);
      exit(1);
  }
  run.count = 0;
}

/* simavr's messages go to stderr, only warnings and errors: stdout is the frames. */
static void log_to_stderr(avr_t *avr, const int level, const char *format, va_list ap) {
  (void)avr;
  if (level <= LOG_WARNING) vfprintf(stderr, format, ap);
}

static uint8_t *read_show(const char *path, uint32_t *size) {
  FILE *f = fopen(path, "rb");
  uint8_t *bytes;
  long n;
  if (!f || fseek(f, 0, SEEK_END) != 0 || (n = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
    fprintf(stderr, "simulate: cannot read %s: %s\n", path, strerror(errno));
    exit(1);
  }
  bytes = malloc((size_t)n + 1);
  if (!bytes || fread(bytes, 1, (size_t)n, f) != (size_t)n) {
    fprintf(stderr, "simulate: cannot read %s\n", path);
    exit(1);
  }
  fclose(f);
  *size = (uint32_t)n;
  return bytes;
}

int main(int argc, char **argv) {
  elf_firmware_t firmware;
  avr_t *avr;
  uint8_t *show;
  uint32_t size, room;
  int state;
  if (argc != 4) {
    fprintf(stderr, "usage: host TEST_PLAYER.elf SHOW.bin PLAYER_FLASH_BYTES\n");
    return 2;
  }
  avr_global_logger_set(log_to_stderr);
  memset(&firmware, 0, sizeof firmware);
  if (elf_read_firmware(argv[1], &firmware) != 0) {
    fprintf(stderr, "simulate: cannot load %s\n", argv[1]);
    return 1;
  }
  avr = avr_make_mcu_by_name("atmega328p");
  if (!avr) return 1;
  avr_init(avr);
  avr->frequency = 16000000;
  avr_load_firmware(avr, &firmware);
  if (firmware.flashsize > SHOW_FLASH_ADDRESS) {
    fprintf(stderr, "simulate: the test player (%u bytes) overlaps the show at 0x%x\n", firmware.flashsize,
            SHOW_FLASH_ADDRESS);
    return 1;
  }
  show = read_show(argv[2], &size);
  room = avr->flashend + 1 - SHOW_FLASH_ADDRESS - 4;
  if (size > room) {
    fprintf(stderr, "simulate: %s has %u bytes; the ATmega328P has room for %u\n", argv[2], size, room);
    return 1;
  }
  avr->flash[SHOW_FLASH_ADDRESS] = (uint8_t)size;
  avr->flash[SHOW_FLASH_ADDRESS + 1] = (uint8_t)(size >> 8);
  avr->flash[SHOW_FLASH_ADDRESS + 2] = (uint8_t)(size >> 16);
  avr->flash[SHOW_FLASH_ADDRESS + 3] = (uint8_t)(size >> 24);
  memcpy(avr->flash + SHOW_FLASH_ADDRESS + 4, show, size);
  run.static_end = (uint16_t)(RAM_START + firmware.datasize + firmware.bsssize);
  avr_register_io_write(avr, GPIOR0_ADDRESS, on_command, NULL);
  avr_register_io_write(avr, GPIOR1_ADDRESS, on_data, NULL);

  do {
    state = avr_run(avr);
    if (run.decoding && stack_pointer(avr) < run.sp_at_start &&
        (unsigned)(run.sp_at_start - stack_pointer(avr)) > run.deepest_stack) {
      run.deepest_stack = (unsigned)(run.sp_at_start - stack_pointer(avr));
    }
  } while (state != cpu_Done && state != cpu_Crashed && !run.done && avr->cycle < MAX_CYCLES);

  if (!run.done) {
    fprintf(stderr, "simulate: the test player stopped before the end (state %d)\n", state);
    return 1;
  }
  if (run.result != 0) {
    fprintf(stderr, "simulate: the player refused the show with error %d after %lu frames\n", run.result,
            run.frames);
    return 1;
  }
  printf("# flash_bytes %s\n", argv[3]);
  printf("# ram_bytes %u = frame %u + state %u + stack %u\n", run.state_bytes + run.deepest_stack, COLUMNS,
         run.state_bytes - COLUMNS, run.deepest_stack);
  printf("# max_decode_cycles %llu (frame %lu)\n", (unsigned long long)run.max_cycles, run.slowest_frame);
  {
    /* A push writes at the stack pointer, then lowers it. */
    uint16_t lowest = run.static_end;
    while (lowest <= run.painted_top && avr->data[lowest] == PAINT) ++lowest;
    printf("# stack_painted_bytes %u\n", (unsigned)(run.painted_top + 1 - lowest));
  }
  return 0;
}
