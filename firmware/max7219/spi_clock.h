/* The chain's clock on an AVR board, from F_CPU and RUNLINE_SPI_HZ (see
 * runline_max7219.h): for the SPI, SPI_RATE (SPR1 and SPR0) and SPI_DOUBLE
 * (SPI2X); for an ATtiny85's USI, SPI_WAIT, the cycles to wait after each
 * edge of CLK; for both, SPI_BIT_CYCLES, the cycles a bit takes at most. */
#ifndef RUNLINE_SPI_CLOCK_H
#define RUNLINE_SPI_CLOCK_H

#include "runline_max7219.h"

#ifndef F_CPU
#error "spi_clock.h: F_CPU must be set"
#endif

#if defined(__AVR_ATtiny85__)
/* The USI's clock is the program's: a bit takes 5 cycles (F_CPU / 5 at
 * most), and SPI_WAIT more cycles after each edge of CLK make a bit last
 * F_CPU / RUNLINE_SPI_HZ cycles at least. */
#if F_CPU > 128ULL * RUNLINE_SPI_HZ
#error "SPI_HZ must be F_CPU / 128 or more (as on the boards with an SPI)"
#endif
#if F_CPU > 5ULL * RUNLINE_SPI_HZ
#define SPI_WAIT ((F_CPU - 3ULL * RUNLINE_SPI_HZ - 1) / (2ULL * RUNLINE_SPI_HZ))
#else
#define SPI_WAIT 0
#endif
#define SPI_BIT_CYCLES (5 + 2 * SPI_WAIT)
#else
/* The SPI's clock: the fastest of F_CPU / 2, 4, ... 128 that is not above
 * RUNLINE_SPI_HZ, as SPR1 and SPR0 (SPI_RATE) and SPI2X (SPI_DOUBLE). */
#if F_CPU <= 2ULL * RUNLINE_SPI_HZ
#define SPI_RATE 0
#define SPI_DOUBLE 1
#define SPI_BIT_CYCLES 2
#elif F_CPU <= 4ULL * RUNLINE_SPI_HZ
#define SPI_RATE 0
#define SPI_DOUBLE 0
#define SPI_BIT_CYCLES 4
#elif F_CPU <= 8ULL * RUNLINE_SPI_HZ
#define SPI_RATE 1
#define SPI_DOUBLE 1
#define SPI_BIT_CYCLES 8
#elif F_CPU <= 16ULL * RUNLINE_SPI_HZ
#define SPI_RATE 1
#define SPI_DOUBLE 0
#define SPI_BIT_CYCLES 16
#elif F_CPU <= 32ULL * RUNLINE_SPI_HZ
#define SPI_RATE 2
#define SPI_DOUBLE 1
#define SPI_BIT_CYCLES 32
#elif F_CPU <= 64ULL * RUNLINE_SPI_HZ
#define SPI_RATE 2
#define SPI_DOUBLE 0
#define SPI_BIT_CYCLES 64
#elif F_CPU <= 128ULL * RUNLINE_SPI_HZ
#define SPI_RATE 3
#define SPI_DOUBLE 0
#define SPI_BIT_CYCLES 128
#else
#error "SPI_HZ must be F_CPU / 128 or more (the slowest clock the SPI makes)"
#define SPI_RATE 3 /* no more errors after that one */
#define SPI_DOUBLE 0
#define SPI_BIT_CYCLES 128
#endif
#endif

#endif /* RUNLINE_SPI_CLOCK_H */
