// A build without avr-gcc carries no player images.
#include "board/player_images.h"

namespace runline::board {

bool CarriesPlayerImages() { return false; }

std::span<const std::uint8_t> PlayerImage(const Board&) { return {}; }

}  // namespace runline::board
