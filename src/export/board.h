// runline-export --board: the image a board is written with (the player, the
// sign's settings and the show, or the test pattern), as Intel HEX
// (--format hex) or through the board's bootloader (--upload).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/boards.h"
#include "board/sign_settings.h"
#include "export/options.h"

namespace runline {

// The board --board names (the table checked it).
const board::Board& BoardOf(const ExportOptions& o);
// The sign's settings: the module's preset, then each option given over it.
board::SignSettings SettingsOf(const ExportOptions& o);
// The bytes to write from address 0. UsageError when they do not fit the
// board (how much they need and it has).
std::vector<std::uint8_t> BoardImageOf(const ShowStream& show, const ExportOptions& o);

// Writes the image through the board's bootloader at --upload's port and
// reads it back, telling what it does on standard output: 0 when written
// and verified, 1 when the write failed or `stop` was set (said in a
// person's words on standard error). UsageError, nothing written, for a
// show too large or a port that is not a serial port.
int UploadShow(const ExportOptions& o, const std::atomic<bool>& stop);

}  // namespace runline
