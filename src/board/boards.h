// The boards a show can be written to through their own bootloader: one
// entry each, with what the uploader, the image and the messages need to
// know of the chip and the bootloader it carries.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace runline::board {

// How the bootloader talks over the serial port.
enum class BootProtocol {
  kStk500v1,  // Optiboot and the older ATmegaBOOT ("arduino" in avrdude)
  kStk500v2,  // the Mega 2560's ("wiring" in avrdude)
  kAvr109,    // Caterina on the ATmega32U4, reached by a 1200-baud touch
};

struct Board {
  std::string_view name;                  // as --board takes it: "uno"
  std::string_view title;                 // as a person names it: "Arduino Uno"
  std::string_view chip;                  // "ATmega328P"
  std::string_view mcu;                   // avr-gcc's -mmcu: "atmega328p"
  std::string_view avrdudePart;           // avrdude's -p: "m328p"
  std::string_view avrdudeProgrammer;     // avrdude's -c: "arduino"
  std::array<std::uint8_t, 3> signature;  // as the chip reads it out: 1E 95 0F
  BootProtocol protocol;
  std::array<int, 2> bauds;  // tried in this order; 0 where there is no second
  int pageBytes;             // the flash page the bootloader writes whole
  std::uint32_t flashBytes;  // the application's room: below the bootloader
  std::string_view csPin;    // the chain's chip select, as the wiring names it
  char csPort;               // ... and as the chip names it: port B, bit csBit
  int csBit;
};

// Every board, in the order a person is offered them.
std::span<const Board> Boards();

// The board of that name, or null.
const Board* FindBoard(std::string_view name);

// The names, as a message lists them: "uno, nano, nano-old, mega or leonardo".
std::string BoardNames();

// The chip that answers with this signature, for a message: "ATmega2560";
// the bytes in hex when no board has it.
std::string ChipOfSignature(const std::array<std::uint8_t, 3>& signature);

}  // namespace runline::board
