#include "matrix/matrix.h"

#include "matrix/font.h"

namespace runline {

namespace {
// The cell of the LED in column i, row r for cell size c, as the rectangle
// the canvas paints: x from c*i+1, y from c*r+1, right and bottom edges
// excluded; the cell is one pixel less tall than wide.
struct LedCell {
  int x1, y1, x2, y2;
};
constexpr LedCell CellOf(int c, int i, int r) { return {c * i + 1, c * r + 1, c * i + c + 1, c * r + c}; }
}  // namespace

void PaintFrame(const Frame& frame, Canvas& canvas) {
  canvas.FillRect(0, 0, canvas.Width(), canvas.Height(), clBlack);
  const int c = canvas.Width() / static_cast<int>(kVisibleColumns);
  for (int i = 0; i < static_cast<int>(kVisibleColumns); ++i) {
    const std::uint8_t bits = frame[static_cast<std::size_t>(i)];
    if ((bits & 0x7F) == 0) continue;
    for (int r = 0; r < kRows; ++r) {
      if (!(bits & (1u << r))) continue;
      const LedCell led = CellOf(c, i, r);
      canvas.Rectangle(led.x1, led.y1, led.x2, led.y2, clRed);
    }
  }
}

void PaintFrameChanges(const Frame& before, const Frame& after, Canvas& canvas) {
  const int c = canvas.Width() / static_cast<int>(kVisibleColumns);
  for (int i = 0; i < static_cast<int>(kVisibleColumns); ++i) {
    const auto col = static_cast<std::size_t>(i);
    const unsigned changed = (before[col] ^ after[col]) & 0x7Fu;
    if (changed == 0) continue;
    for (int r = 0; r < kRows; ++r) {
      if (!(changed & (1u << r))) continue;
      // Each LED owns its cell; outside the cells the picture is always black.
      const LedCell led = CellOf(c, i, r);
      if (after[col] & (1u << r)) {
        canvas.Rectangle(led.x1, led.y1, led.x2, led.y2, clRed);
      } else {
        canvas.FillRect(led.x1, led.y1, led.x2, led.y2, clBlack);
      }
    }
  }
}

void DrawMatrix(Sign& s) {
  for (std::size_t i = 0; i < kVisibleColumns; ++i) s.Drawn[i] = s.Columns[i] & 0x7F;
  ++s.DrawCount;
}

void ClearMatrix(Sign& s) {
  for (std::size_t i = 0; i < kVisibleColumns; ++i) s.Columns[i] = 0;
  DrawMatrix(s);
}

void ScrollLeft(Sign& s) { ScrollLeftFrom(s, 0); }

void ScrollLeftFrom(Sign& s, std::uint16_t k) {
  for (std::size_t i = std::size_t{k} + 1; i < kMarginEnd; ++i) s.Columns[i - 1] = s.Columns[i];
}

std::uint8_t TextChar(std::string_view text, int n) {
  if (n < 1 || static_cast<std::size_t>(n) > text.size()) throw RangeError();
  return static_cast<std::uint8_t>(text[static_cast<std::size_t>(n) - 1]);
}

void PutGlyph(Sign& s) {
  if (s.GlyphChar >= 192) s.GlyphChar = static_cast<std::uint8_t>(s.GlyphChar - 64);
  for (std::uint8_t byte : GlyphFor(s.GlyphChar)) {
    s.Columns[s.GlyphColumn] = byte;
    ++s.GlyphColumn;
  }
  ++s.GlyphColumn;
}

namespace {
void LayOutText(Sign& s, std::uint16_t base) {
  for (int k = 1; k <= 16; ++k) {
    s.GlyphChar = TextChar(s.CurrentText, k);
    s.GlyphColumn = static_cast<std::uint16_t>(base + 6 * (k - 1));
    PutGlyph(s);
  }
}
}  // namespace

void PlaceText(Sign& s) { LayOutText(s, 0); }

void StageText(Sign& s) { LayOutText(s, kStagingBase); }

}  // namespace runline
