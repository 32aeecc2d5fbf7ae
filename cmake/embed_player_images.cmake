# Writes DIR/player_images.cpp: the players DIR/<mcu>/runline_board.bin for
# each of MCUS as arrays, and board/player_images.h's functions over them.
set(arrays "")
set(picks "")
foreach(mcu IN LISTS MCUS)
  file(READ ${DIR}/${mcu}/runline_board.bin hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "constexpr std::uint8_t k_${mcu}[] = {\n    ${bytes}};\n")
  string(APPEND picks "  if (board.mcu == \"${mcu}\") return k_${mcu};\n")
endforeach()
file(WRITE ${DIR}/player_images.cpp
"// Made by the build from firmware/board (cmake/embed_player_images.cmake).
#include \"board/player_images.h\"

namespace runline::board {

namespace {

${arrays}
}  // namespace

bool CarriesPlayerImages() { return true; }

std::span<const std::uint8_t> PlayerImage(const Board& board) {
${picks}  return {};
}

}  // namespace runline::board
")
