// The ready-made players, built from firmware/board with avr-gcc by the
// project's build and carried as data: one image per chip, the Uno's and
// the Nanos' alike.
#pragma once

#include <cstdint>
#include <span>

#include "board/boards.h"

namespace runline::board {

// Whether this build carries the images (it was configured with avr-gcc).
bool CarriesPlayerImages();

// The player for the board's chip, from address 0 (text and data as they
// are written to flash); empty when the build carries none.
std::span<const std::uint8_t> PlayerImage(const Board& board);

}  // namespace runline::board
