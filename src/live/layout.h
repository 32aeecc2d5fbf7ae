// How the sign's LEDs sit on a controller's strip: which pixel index each
// LED of the 96 x 7 sign has, and the colour a lit LED is sent in.
//
//   --layout rows, origin top-left (the default): 0..95 along the top row,
//   96..191 along the next; --serpentine turns every other row back, as most
//   matrices are wired; --layout columns runs down each column instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "matrix/columns.h"

namespace runline::live {

// A live output that cannot work as asked: one line for the user, exit
// status 2, given before anything is sent.
class LiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Runs : std::uint8_t { kRows, kColumns };
enum class Corner : std::uint8_t { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

struct PixelLayout {
  Runs runs = Runs::kRows;
  bool serpentine = false;
  Corner origin = Corner::kTopLeft;  // where pixel 0 sits
  int rows = kRows;                  // 7, or 8 with the 8th (bottom) row dark
  Rgb color{0xFF, 0x00, 0x00};       // a lit LED
  int brightness = 100;              // percent of `color`

  int Width() const { return static_cast<int>(kVisibleColumns); }
  std::size_t PixelCount() const { return static_cast<std::size_t>(Width() * rows); }
  // The strip index of the LED in column x (0 at the left) and row y (0 at the top).
  std::size_t IndexOf(int x, int y) const;
  // `color` at `brightness`.
  Rgb LitColor() const;
};

// The sign's picture as RGB bytes in strip order, ready to send.
class PixelRenderer {
 public:
  explicit PixelRenderer(const PixelLayout& layout);
  const PixelLayout& layout() const { return layout_; }
  // Three bytes per pixel; the returned bytes stay valid until the next call.
  std::span<const std::uint8_t> Render(const Frame& frame);

 private:
  PixelLayout layout_;
  Rgb lit_;
  std::vector<std::uint16_t> indexOf_;  // [y * 96 + x]
  std::vector<std::uint8_t> rgb_;
};

}  // namespace runline::live
