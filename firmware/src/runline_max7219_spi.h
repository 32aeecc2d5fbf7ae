// A chain of MAX7219 modules on Arduino's SPI library, for the sketches
// (Max7219, SerialSign): one register in every module, the picture, the
// control registers. Include it after the sketch's settings (see
// runline_max7219.h, RUNLINE_SPI_HZ among them: the chain's clock) and
// RUNLINE_CS_PIN, the chip select's pin. C++ for Arduino; MIT licence, see
// LICENSE.
#ifndef RUNLINE_MAX7219_SPI_H
#define RUNLINE_MAX7219_SPI_H

#include <Arduino.h>
#include <SPI.h>

#include "runline_max7219.h"

#ifndef RUNLINE_CS_PIN
#error "runline_max7219_spi.h: define RUNLINE_CS_PIN, the chip select's pin, first"
#endif

// One register in every module under one chip select, the furthest module's
// word first; the modules take the words as CS rises. The SPI library takes
// the fastest clock the board makes that is not above RUNLINE_SPI_HZ.
static inline void runline_spi_begin_words() {
  SPI.beginTransaction(SPISettings(RUNLINE_SPI_HZ, MSBFIRST, SPI_MODE0));
  digitalWrite(RUNLINE_CS_PIN, LOW);
}
static inline void runline_spi_word(uint8_t reg, uint8_t value) {
  SPI.transfer(reg);
  SPI.transfer(value);
}
static inline void runline_spi_end_words() {
  digitalWrite(RUNLINE_CS_PIN, HIGH);
  SPI.endTransaction();
}

static inline void runline_spi_write_all(uint8_t reg, uint8_t value) {
  runline_spi_begin_words();
  for (uint8_t m = 0; m < RUNLINE_MODULES; ++m) runline_spi_word(reg, value);
  runline_spi_end_words();
}

// The digit registers of every module: shown[module][digit - 1].
static inline void runline_spi_send_digits(const uint8_t shown[RUNLINE_MODULES][8]) {
  for (uint8_t d = 0; d < 8; ++d) {
    runline_spi_begin_words();
    for (uint8_t m = RUNLINE_MODULES; m--;) runline_spi_word(d + 1, shown[m][d]);
    runline_spi_end_words();
  }
}

// The control registers, then the picture: a module powered after the board
// comes right at the next refresh.
static inline void runline_spi_refresh(const uint8_t shown[RUNLINE_MODULES][8], uint8_t intensity) {
  runline_spi_write_all(RUNLINE_MAX7219_TEST, 0);
  runline_spi_write_all(RUNLINE_MAX7219_DECODE, 0);
  runline_spi_write_all(RUNLINE_MAX7219_SCAN_LIMIT, 7);
  runline_spi_write_all(RUNLINE_MAX7219_INTENSITY, intensity);
  runline_spi_send_digits(shown);
  runline_spi_write_all(RUNLINE_MAX7219_SHUTDOWN, 1);
}

// The pins and the SPI, before the first refresh.
static inline void runline_spi_start() {
  pinMode(RUNLINE_CS_PIN, OUTPUT);
  digitalWrite(RUNLINE_CS_PIN, HIGH);
  SPI.begin();
}

#endif  // RUNLINE_MAX7219_SPI_H
