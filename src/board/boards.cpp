#include "board/boards.h"

#include <cstdio>

namespace runline::board {

namespace {

// The bootloaders' facts: Optiboot at 0x7E00 (512 bytes) at 115 200 baud;
// the older Nano's ATmegaBOOT at 0x7800 (2 KB) at 57 600; the Mega's
// STK500v2 at 0x3E000 (8 KB); Caterina at 0x7000 (4 KB). The chip select
// is D10 on the Uno, Nano and Leonardo (PB2, PB2, PB6) and 53 on the Mega
// (PB0), the hardware SPI's own pin where the wiring allows it.
constexpr Board kBoards[] = {
    {"uno",
     "Arduino Uno",
     "ATmega328P",
     "atmega328p",
     "m328p",
     "arduino",
     {0x1E, 0x95, 0x0F},
     BootProtocol::kStk500v1,
     {115200, 0},
     128,
     0x7E00,
     "D10",
     'B',
     2},
    {"nano",
     "Arduino Nano",
     "ATmega328P",
     "atmega328p",
     "m328p",
     "arduino",
     {0x1E, 0x95, 0x0F},
     BootProtocol::kStk500v1,
     {115200, 57600},
     128,
     0x7E00,
     "D10",
     'B',
     2},
    {"nano-old",
     "Arduino Nano (old bootloader)",
     "ATmega328P",
     "atmega328p",
     "m328p",
     "arduino",
     {0x1E, 0x95, 0x0F},
     BootProtocol::kStk500v1,
     {57600, 0},
     128,
     0x7800,
     "D10",
     'B',
     2},
    {"mega",
     "Arduino Mega 2560",
     "ATmega2560",
     "atmega2560",
     "m2560",
     "wiring",
     {0x1E, 0x98, 0x01},
     BootProtocol::kStk500v2,
     {115200, 0},
     256,
     0x3E000,
     "53",
     'B',
     0},
    {"leonardo",
     "Arduino Leonardo, Micro, Pro Micro",
     "ATmega32U4",
     "atmega32u4",
     "m32u4",
     "avr109",
     {0x1E, 0x95, 0x87},
     BootProtocol::kAvr109,
     {57600, 0},
     128,
     0x7000,
     "D10",
     'B',
     6},
};

}  // namespace

std::span<const Board> Boards() { return kBoards; }

const Board* FindBoard(std::string_view name) {
  for (const Board& b : kBoards) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

std::string BoardNames() {
  std::string names;
  const std::size_t n = std::size(kBoards);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) names += i + 1 == n ? " or " : ", ";
    names += kBoards[i].name;
  }
  return names;
}

std::string ChipOfSignature(const std::array<std::uint8_t, 3>& signature) {
  for (const Board& b : kBoards) {
    if (b.signature == signature) return std::string(b.chip);
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02X %02X %02X", signature[0], signature[1], signature[2]);
  return std::string("an unknown chip (signature ") + hex + ")";
}

}  // namespace runline::board
