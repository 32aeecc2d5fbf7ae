// A chain of MAX7219 modules on Arduino's SPI library, the board of both
// sketches (Max7219, SerialSign): the chip select, the words, the clock
// (millis) and the chain itself (runline_max7219_chain.h). Include it after
// the sketch's settings (see runline_max7219.h, RUNLINE_SPI_HZ among them:
// the chain's clock) and RUNLINE_CS_PIN, the chip select's pin, with the
// program's loop: runline_max7219_show.h or runline_max7219_receiver.h. C++ for
// Arduino; MIT licence, see LICENSE.
#ifndef RUNLINE_MAX7219_SPI_H
#define RUNLINE_MAX7219_SPI_H

#include <Arduino.h>
#include <SPI.h>

#include "runline_max7219.h"
#include "runline_max7219_chain.h"

#ifndef RUNLINE_CS_PIN
#error "runline_max7219_spi.h: define RUNLINE_CS_PIN, the chip select's pin, first"
#endif

// One register in every module under one chip select; the SPI library takes
// the fastest clock the board makes that is not above RUNLINE_SPI_HZ.
static inline void runline_chain_select() {
  SPI.beginTransaction(SPISettings(RUNLINE_SPI_HZ, MSBFIRST, SPI_MODE0));
  digitalWrite(RUNLINE_CS_PIN, LOW);
}
static inline void runline_chain_word(uint8_t reg, uint8_t value) {
  SPI.transfer(reg);
  SPI.transfer(value);
}
static inline void runline_chain_deselect() {
  digitalWrite(RUNLINE_CS_PIN, HIGH);
  SPI.endTransaction();
}

// A refresh (13 registers in every module) at half the clock asked, with
// room to spare: the library may take a slower clock than asked.
static inline uint16_t runline_chain_refresh_ms() {
  const long long ms = 5 + 2 * 13 * 16 * RUNLINE_MODULES * 1000LL / RUNLINE_SPI_HZ;
  return (uint16_t)(ms < 65535 ? ms : 65535);
}

// The pins and the SPI; the core keeps the clock.
static inline void runline_board_start() {
  pinMode(RUNLINE_CS_PIN, OUTPUT);
  digitalWrite(RUNLINE_CS_PIN, HIGH);
  SPI.begin();
}
static inline uint16_t runline_board_ms() { return (uint16_t)millis(); }
// The core's own work (a 32-bit board's Wi-Fi or USB) goes on meanwhile.
static inline void runline_board_wait() { yield(); }

#endif  // RUNLINE_MAX7219_SPI_H
