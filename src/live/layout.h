// How the sign's LEDs sit on a controller's pixels: which pixel index each
// LED of the 96 x 7 sign lights, and the bytes a lit pixel is sent as.
//
//   --layout rows, origin top-left (the default): 0..95 along the top row,
//   96..191 along the next; --serpentine turns every other row back, as most
//   matrices are wired; --layout columns runs down each column instead.
//   --matrix, --panel and --panels: a larger matrix of panels, each wired so;
//   --offset or --window and --scale: where the sign sits on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

enum class Window : std::uint8_t { kLeft, kCentre, kRight };

// The controller's pixels and how the sign's LEDs sit on them: a matrix of
// panels chained in rows from the top left, each wired as a strip (the
// options' names in brackets); and the bytes a lit LED is sent as.
struct PixelLayout {
  // Inside a panel (the whole matrix when there is one): --layout,
  // --serpentine, --origin.
  Runs runs = Runs::kRows;
  bool serpentine = false;
  Corner origin = Corner::kTopLeft;       // where pixel 0 sits
  int rows = kRows;                       // --rows: the default matrix is 96 x 7, or 96 x 8 with the 8th dark
  int matrixWidth = 0, matrixHeight = 0;  // --matrix; 0: 96 x rows
  int panelWidth = 0, panelHeight = 0;    // --panel; 0: one panel, the whole matrix
  bool panelsSerpentine = false;          // --panels serpentine: every other row of panels runs back
  std::optional<std::array<int, 2>> offset;  // --offset: where the sign's top-left LED sits
  std::optional<Window> window;              // --window (centre when neither is given)
  int scale = 1;                             // --scale: each LED as scale x scale pixels

  // The light: --color at --brightness, then --gamma, --rgbw, the current
  // limit and --order.
  Rgb color{0xFF, 0x00, 0x00};  // a lit LED
  int brightness = 100;         // percent of `color`
  double gamma = 1.0;
  bool rgbw = false;
  std::optional<int> maxCurrentMa;
  int ledCurrentMa = 20;                       // a channel at full
  std::array<std::uint8_t, 3> order{0, 1, 2};  // the colour (0 R, 1 G, 2 B) of each byte

  // The DMX channels (E1.31, Art-Net): --start-channel, --universe-size.
  std::optional<int> startChannel;  // 1
  std::optional<int> universeSize;  // 510

  int Width() const { return matrixWidth ? matrixWidth : static_cast<int>(kVisibleColumns); }
  int Height() const { return matrixHeight ? matrixHeight : rows; }
  std::size_t PixelCount() const {
    return static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Height());
  }
  int ChannelsPerPixel() const { return rgbw ? 4 : 3; }
  int StartChannel() const { return startChannel.value_or(1); }
  int UniverseSize() const { return universeSize.value_or(510); }
  // Where the sign's top-left LED sits on the matrix (may be outside it).
  std::array<int, 2> Offset() const;
  // The strip index of the matrix pixel in column x (0 at the left) and row y (0 at the top).
  std::size_t IndexOf(int x, int y) const;
  // `color` at `brightness`.
  Rgb LitColor() const;
  // The bytes of a lit pixel when `litPixels` pixels of the picture are lit.
  std::array<std::uint8_t, 4> LitBytes(std::size_t litPixels) const;
  // LiveError for a layout that cannot work: panels that do not tile the
  // matrix, a sign with no pixel on it, too many pixels, a start channel
  // that leaves no room for a whole pixel in a universe of 510.
  void Check() const;
  // A line for the user when a picture is more bytes than a gigabit
  // network carries while the show's quickest pictures stand (5 ms): the
  // sender falls behind and the show plays slower than its time.
  std::optional<std::string> PaceWarning() const;
};

// The DMX universes a picture's bytes fill, in order: bytes [from, from +
// count) of the strip go to channels firstChannel.. of the universe.
struct UniverseSlice {
  std::size_t from = 0, count = 0;
  std::size_t firstChannel = 1;
  // Channels 1 up to the last one used.
  std::size_t Channels() const { return firstChannel - 1 + count; }
};
// Pixels never split across universes of 510 channels; with 512 the
// channels run on.
std::vector<UniverseSlice> PlanUniverses(std::size_t bytes, int channelsPerPixel, int startChannel,
                                         int universeSize);

// The sign's picture as bytes in strip order, ready to send.
class PixelRenderer {
 public:
  explicit PixelRenderer(const PixelLayout& layout);
  const PixelLayout& layout() const { return layout_; }
  // ChannelsPerPixel() bytes per pixel; valid until the next call.
  std::span<const std::uint8_t> Render(const Frame& frame);

 private:
  PixelLayout layout_;
  // The strip indexes each LED of the sign covers, LED y * 96 + x from
  // first_[led] to first_[led + 1].
  std::vector<std::uint32_t> first_;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace runline::live
