/* The few semihosting calls the test player makes: QEMU (with
 * -semihosting-config enable=on) answers a BKPT 0xAB with the operation in r0
 * and its argument in r1. */
#ifndef RUNLINE_ARM_SEMIHOSTING_H
#define RUNLINE_ARM_SEMIHOSTING_H

#include <stdint.h>

enum { SEMIHOSTING_WRITE0 = 0x04, SEMIHOSTING_EXIT = 0x18 };

/* How the program ends: QEMU exits with 0 for the first, 1 for the other. */
#define SEMIHOSTING_APPLICATION_EXIT 0x20026u
#define SEMIHOSTING_RUNTIME_ERROR 0x20023u

static inline uint32_t semihosting_call(uint32_t op, const void *arg) {
  register uint32_t r0 __asm__("r0") = op;
  register const void *r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

/* Writes a NUL-terminated string to QEMU's semihosting output. */
static inline void semihosting_write(const char *text) { semihosting_call(SEMIHOSTING_WRITE0, text); }

static inline void semihosting_exit(uint32_t reason) {
  semihosting_call(SEMIHOSTING_EXIT, (const void *)reason);
  for (;;) {
  }
}

#endif
