/*
 * Builds the bytes a board is flashed with: a copy of the player this build carries, padding of
 * 0xFF up to the next flash page, then a settings block. The block holds a magic, a version,
 * flags, a preset number, the module count, the window, the intensity, two zero bytes, the show's
 * length, the show and a CRC over all of these. Image and SettingsBlockAddress round the player's
 * size in the same way, so the block starts where the address says. Bad settings, a missing player
 * and an oversized image all throw BoardImageError.
 */
#include "board/board_image.h"

#include <string_view>

#include "board/player_images.h"
#include "runline_settings.h"

namespace runline::board {

namespace {

// CRC-16/MCRF4XX, the serial frames' checksum, which the player checks with
// avr-libc's _crc_ccitt_update.
std::uint16_t Crc(std::span<const std::uint8_t> bytes) {
  // Starts at 0xFFFF, shifts right through each byte's bits with the reflected polynomial 0x8408,
  // and applies no final xor.
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  // Little-endian: the value 0x1234 in 2 bytes is pushed as 0x34 and then 0x12.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint8_t Flags(const SignSettings& s, bool pattern) {
  std::uint8_t flags = 0;
  if (s.digits == Digits::kColumns) flags |= RUNLINE_SETTINGS_COLUMNS;
  if (s.reverseColumns) flags |= RUNLINE_SETTINGS_REVERSE_COLUMNS;
  if (s.reverseRows) flags |= RUNLINE_SETTINGS_REVERSE_ROWS;
  if (s.entry == Entry::kLeft) flags |= RUNLINE_SETTINGS_ENTRY_LEFT;
  if (pattern) flags |= RUNLINE_SETTINGS_PATTERN;
  return flags;
}

std::uint8_t PresetNumber(std::string_view module) {
  const auto presets = ModulePresets();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    // Preset numbers count from 1, so 0 means the module's name matches no preset.
    if (presets[i].name == module) return static_cast<std::uint8_t>(i + 1);
  }
  return 0;
}

std::uint8_t WindowNumber(Window window) {
  switch (window) {
    case Window::kLeft:
      return RUNLINE_WINDOW_LEFT;
    case Window::kRight:
      return RUNLINE_WINDOW_RIGHT;
    case Window::kCentre:
      break;
  }
  // Centre, and any value outside the named cases, falls through to the centre window.
  return RUNLINE_WINDOW_CENTRE;
}

std::span<const std::uint8_t> CarriedPlayer(const Board& board) {
  const auto player = PlayerImage(board);
  if (player.empty()) {
    throw BoardImageError("this build carries no board images (it was built without avr-gcc)");
  }
  return player;
}

std::vector<std::uint8_t> Image(const Board& board, const SignSettings& settings,
                                std::span<const std::uint8_t> show, bool pattern) {
  const auto player = CarriedPlayer(board);
  std::vector<std::uint8_t> image(player.begin(), player.end());
  // When the player's length is already a multiple of the page, nothing is padded; otherwise the
  // gap up to the block's address is filled with 0xFF.
  image.resize(SettingsBlockAddress(board), 0xFF);
  const auto block = SettingsBlock(settings, show, pattern);
  image.insert(image.end(), block.begin(), block.end());
  // The check runs after the block is appended, so the player, the padding and the whole block all
  // count against the flash.
  if (image.size() > board.flashBytes) {
    throw BoardImageError("the show does not fit the " + std::string(board.title) + ": it needs " +
                          std::to_string(image.size()) + " bytes of flash, the board has " +
                          std::to_string(board.flashBytes));
  }
  return image;
}

}  // namespace

std::vector<std::uint8_t> SettingsBlock(const SignSettings& settings,
                                        std::span<const std::uint8_t> packedShow, bool pattern) {
  if (settings.modules < 1 || settings.modules > kMaxModules) {
    throw BoardImageError("the modules: 1 to " + std::to_string(kMaxModules) + ", not " +
                          std::to_string(settings.modules));
  }
  if (settings.intensity < 0 || settings.intensity > kMaxIntensity) {
    throw BoardImageError("the intensity: 0 to " + std::to_string(kMaxIntensity) + ", not " +
                          std::to_string(settings.intensity));
  }
  constexpr std::string_view kMagic = RUNLINE_SETTINGS_MAGIC;
  std::vector<std::uint8_t> block(kMagic.begin(), kMagic.end());
  block.push_back(RUNLINE_SETTINGS_VERSION);
  block.push_back(Flags(settings, pattern));
  block.push_back(PresetNumber(settings.module));
  block.push_back(static_cast<std::uint8_t>(settings.modules));
  block.push_back(WindowNumber(settings.window));
  block.push_back(static_cast<std::uint8_t>(settings.intensity));
  // Two zero bytes sit between the intensity and the show's length.
  PutLittle(block, 0, 2);
  PutLittle(block, static_cast<std::uint32_t>(packedShow.size()), 4);
  block.insert(block.end(), packedShow.begin(), packedShow.end());
  // The CRC covers everything from the magic through the show and is itself left out of the sum.
  PutLittle(block, Crc(block), 2);
  return block;
}

std::uint32_t SettingsBlockAddress(const Board& board) {
  const auto size = static_cast<std::uint32_t>(CarriedPlayer(board).size());
  const auto page = static_cast<std::uint32_t>(board.pageBytes);
  // Rounds up to a page: a size of 1000 with 128-byte pages gives 1127 / 128 = 8 pages, so 1024; a
  // size of 1024 stays 1024.
  return (size + page - 1) / page * page;
}

std::vector<std::uint8_t> BoardImage(const Board& board, const SignSettings& settings,
                                     std::span<const std::uint8_t> packedShow) {
  return Image(board, settings, packedShow, false);
}

std::vector<std::uint8_t> BoardImageForPattern(const Board& board, const SignSettings& settings) {
  // Carries an empty show, so the block's length field is 0 and only the pattern flag is set.
  return Image(board, settings, {}, true);
}

}  // namespace runline::board
