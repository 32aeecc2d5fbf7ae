/* The least a Cortex-M (M0 or M4) needs to run C: the vector table, and the
 * reset handler that sets up RAM and calls main. A fault ends the run with an
 * error instead of hanging. */
#include <stdint.h>

#include "semihosting.h"

int main(void);

/* From link.ld. */
extern uint32_t __data_load[], __data_start[], __data_end[], __bss_start[], __bss_end[], __stack_top[];

void reset_handler(void) {
  uint32_t *from = __data_load, *to = __data_start;
  while (to < __data_end) *to++ = *from++;
  for (to = __bss_start; to < __bss_end; ++to) *to = 0;
  semihosting_exit(main() == 0 ? SEMIHOSTING_APPLICATION_EXIT : SEMIHOSTING_RUNTIME_ERROR);
}

static void fault_handler(void) {
  semihosting_write("qemu: the test player faulted\n");
  semihosting_exit(SEMIHOSTING_RUNTIME_ERROR);
}

/* The initial stack pointer, then the handlers of exceptions 1 to 15; no
 * interrupt is ever enabled, SysTick's included. */
__attribute__((section(".vectors"), used)) static void (*const vectors[16])(void) = {
    (void (*)(void))(uintptr_t)__stack_top,
    reset_handler,
    fault_handler, /* NMI */
    fault_handler, /* HardFault */
    fault_handler, /* MemManage (M4) */
    fault_handler, /* BusFault (M4) */
    fault_handler, /* UsageFault (M4) */
    0,
    0,
    0,
    0,
    fault_handler, /* SVCall */
    fault_handler, /* DebugMonitor (M4) */
    0,
    fault_handler, /* PendSV */
    fault_handler, /* SysTick */
};
