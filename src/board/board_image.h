// The bytes a board is written with: its ready-made player, then, at the
// next flash page, the settings block with the show
// (firmware/src/runline_settings.h).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/boards.h"
#include "board/sign_settings.h"

namespace runline::board {

// Refused: the image does not fit the board's flash, or the build carries
// no player for it. what() is one line for a person.
class BoardImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings block alone, as the player reads it: settings, show and CRC.
// Throws BoardImageError for modules outside 1 to 32 or an intensity
// outside 0 to 15.
std::vector<std::uint8_t> SettingsBlock(const SignSettings& settings,
                                        std::span<const std::uint8_t> packedShow, bool pattern = false);

// The bytes to write from address 0: the board's player, 0xFF up to the next
// page, the block. Throws BoardImageError when it does not fit
// Board::flashBytes (saying how many bytes it needs and the board has) or
// when this build carries no player images.
std::vector<std::uint8_t> BoardImage(const Board& board, const SignSettings& settings,
                                     std::span<const std::uint8_t> packedShow);

// The same with the test pattern in place of the show.
std::vector<std::uint8_t> BoardImageForPattern(const Board& board, const SignSettings& settings);

// Where the block starts in a board's image: its player's end rounded up
// to the board's page (as the player finds it). Throws BoardImageError when
// this build carries no player images.
std::uint32_t SettingsBlockAddress(const Board& board);

}  // namespace runline::board
