// The plain operations on the sign: drawing, clearing, scrolling and text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "matrix/canvas.h"
#include "matrix/sign.h"

namespace runline {

// The toolkit's range-check error, raised by TextChar.
class RangeError : public std::out_of_range {
 public:
  RangeError() : std::out_of_range("Range check error") {}
};

inline constexpr int kImageWidth = 674;
inline constexpr int kImageHeight = 51;

// Paints a picture of the visible columns onto a canvas: black, with a red
// LED block for each lit bit (bit 7 is never drawn).
void PaintFrame(const Frame& frame, Canvas& canvas);
// Brings a canvas that shows `before` to `after`, painting only the LEDs that
// changed: the work grows with the lit LEDs, not with the picture's size.
void PaintFrameChanges(const Frame& before, const Frame& after, Canvas& canvas);

// Shows the visible columns: remembers them as the drawn picture, which the
// host paints when the handler is done.
void DrawMatrix(Sign& s);
// The sign goes dark (the entry margin and staging plane keep their bytes).
void ClearMatrix(Sign& s);
// Columns 1..109 move one place left; column 109 keeps its byte.
void ScrollLeft(Sign& s);
// Columns k+1..109 move one place left onto k; columns below k stay.
void ScrollLeftFrom(Sign& s, std::uint16_t k);
// The n-th character (from 1) of a phrase; RangeError outside it.
std::uint8_t TextChar(std::string_view text, int n);
// Writes GlyphChar's glyph at GlyphColumn and moves the cursor on by six.
void PutGlyph(Sign& s);
// Characters 1..16 of CurrentText on the visible slots 0, 6, ..., 90.
void PlaceText(Sign& s);
// The same on the staging plane, at 200, 206, ..., 290.
void StageText(Sign& s);

}  // namespace runline
