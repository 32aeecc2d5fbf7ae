// Writing an image through a board's bootloader on a POSIX host: the
// uploader's protocols (board/uploader.h) run over a serial port, blocking
// until the board runs the image or the write failed. The exporter and the
// window call it (the window from a thread of its own).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "board/boards.h"
#include "board/uploader.h"

namespace runline::cli {

// Why a write failed, in one line for a person.
class UploadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a write did, for the line the exporter prints.
struct UploadReport {
  int baud = 0;  // the rate the bootloader answered at (0 on a USB bootloader)
  std::array<std::uint8_t, 3> signature{};
  std::size_t bytes = 0;  // written and verified
  std::int64_t milliseconds = 0;
};

// Writes `image` (the flash from address 0) to the board on the serial port
// at `path`, verifies it and starts it. `progress` is called as the phase
// or the bytes done change; `cancel`, when set, stops the write at the next
// step (UploadError). A port whose modem lines cannot be driven (a
// pseudo-terminal) is reset by closing and opening it again.
UploadReport UploadToBoard(std::string_view path, const board::Board& board,
                           std::span<const std::uint8_t> image,
                           const std::function<void(const board::Progress&)>& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace runline::cli
