#include "encode/gif.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/byte_order.h"
#include "encode/bit_writer.h"
#include "encode/sign_pixels.h"
#include "matrix/matrix.h"
#include "runline_player.h"

namespace runline {

namespace {

constexpr std::int64_t kGifStepMs = 20;
constexpr int kHoldLastCs = RUNLINE_FINAL_HOLD_MS / 10;  // the show's last picture, as on the board
constexpr int kMaxGifDelayCs = 65535;

// Palette indices: the sign's black and red, and a transparent one that
// leaves a pixel as the frame before left it.
constexpr std::uint8_t kAsBefore = 2;
// Unchanged pixels in a run at least this long (at scale 1, row after row
// through a frame's box) are also tried as kAsBefore: such a run compresses
// to little, while short ones would break the sign's patterns that the
// compressor has learnt.
constexpr std::size_t kLongRun = 32;

// A frame's pixels as the compressor reads them, row after row: each row of
// the box at scale 1 enlarged once, and read `scale` times.
class BoxPixels {
 public:
  // The place of a pixel; moves on row after row.
  class Cursor {
   public:
    explicit Cursor(const BoxPixels& box) : box_(&box), row_(box.rows_.data()) {}
    std::uint8_t operator*() const { return row_[x_]; }
    void operator++() {
      if (++x_ < box_->width_) return;
      x_ = 0;
      if (++repeat_ < box_->scale_) return;
      repeat_ = 0;
      row_ += box_->width_;
    }

   private:
    const BoxPixels* box_;
    const std::uint8_t* row_;
    std::size_t x_ = 0;
    std::size_t repeat_ = 0;  // of the row at scale 1
  };

  void Reset(std::size_t width, std::size_t height1, std::size_t scale) {
    width_ = width * scale;
    height_ = height1 * scale;
    scale_ = scale;
    rows_.resize(width_ * height1);
  }
  // Row y of the box at scale 1, enlarged.
  void SetRow(std::size_t y, const std::uint8_t* values) {
    std::uint8_t* row = rows_.data() + y * width_;
    if (scale_ == 1) {
      std::copy_n(values, width_, row);
      return;
    }
    for (std::size_t x = 0; x < width_ / scale_; ++x) {
      for (std::size_t k = 0; k < scale_; ++k) *row++ = values[x];
    }
  }
  std::size_t size() const { return width_ * height_; }
  Cursor begin() const { return Cursor(*this); }

 private:
  std::vector<std::uint8_t> rows_;
  std::size_t width_ = 0, height_ = 0, scale_ = 1;
};

// GIF's LZW. A full dictionary is kept as it is, not cleared (allowed since
// GIF89a): the sign's patterns stay the same through a frame.
class Lzw {
 public:
  static constexpr int kMinCodeSize = 2;  // GIF's least; holds the three indices
  static constexpr int kClear = 1 << kMinCodeSize;
  static constexpr int kEnd = kClear + 1;
  static constexpr int kCodes = 4096;             // 12 bits
  static constexpr std::size_t kBlockSize = 255;  // GIF's longest sub-block

  // Appends the pixels compressed, as GIF image data (the code size, the
  // sub-blocks and the empty block that ends them), to `out`. Gives up,
  // returning false, once they take more than `limit` bytes.
  bool Compress(const BoxPixels& pixels, std::size_t limit, std::string& out) {
    const std::size_t start = out.size();
    out_ = &out;
    out += static_cast<char>(kMinCodeSize);
    Restart();
    Emit(kClear);
    int prev = -1;
    BoxPixels::Cursor at = pixels.begin();
    for (std::size_t i = 0, count = pixels.size(); i < count;) {
      BoxPixels::Cursor end = at;
      Match m = LongestMatch(end, count - i);
      if (prev >= 0 && next_ < kCodes) {
        const auto p = static_cast<std::size_t>(prev);
        // The string just written followed by its own first value: the entry
        // about to be made, which the decoder can take as well. Only where
        // the match is that string again can it follow.
        if (m.code == prev && m.length < count - i && *end == first_[p]) {
          m = {next_, m.length + 1, first_[p]};
          ++end;
        }
        // The string just written, followed by this one's first value.
        Define(p, m.first);
      }
      Emit(m.code);
      if (out.size() - start > limit) return false;
      prev = m.code;
      i += m.length;
      at = end;
    }
    Emit(kEnd);
    bits_.Flush();
    FlushBlocks(true);
    out += '\0';
    return out.size() - start <= limit;
  }

 private:
  struct Match {
    int code = 0;
    std::size_t length = 0;
    std::uint8_t first = 0;
  };

  void Restart() {
    for (std::size_t c = 0; c < static_cast<std::size_t>(next_); ++c) child_[c] = {};
    for (std::uint8_t c = 0; c < kClear; ++c) first_[c] = c;
    next_ = kEnd + 1;
    width_ = kMinCodeSize + 1;
    block_.clear();
    bits_ = BitWriter<BitOrder::kLowFirst>(block_);
  }

  void Define(std::size_t prefix, std::uint8_t value) {
    const auto n = static_cast<std::size_t>(next_++);
    child_[prefix][value] = static_cast<std::uint16_t>(n);
    first_[n] = first_[prefix];
  }

  // The dictionary's longest string at the cursor, of at most `left`
  // pixels; moves the cursor past it.
  Match LongestMatch(BoxPixels::Cursor& at, std::size_t left) {
    const std::uint8_t first = *at;
    Match m{first, 1, first};
    for (++at; m.length < left; ++at, ++m.length) {
      const int c = child_[static_cast<std::size_t>(m.code)][*at];
      if (!c) break;
      m.code = c;
    }
    return m;
  }

  void Emit(int code) {
    bits_.Put(static_cast<std::uint32_t>(code), width_);
    FlushBlocks(false);
    // As the decoder: once the next code to define needs a wider code, the
    // codes that follow are that wide.
    if (next_ >= (1 << width_) && width_ < 12) ++width_;
  }

  // The codes' bytes as GIF's sub-blocks of 255 bytes, each after its
  // size; with `all`, a last shorter one too.
  void FlushBlocks(bool all) {
    std::size_t at = 0;
    while (block_.size() - at >= kBlockSize || (all && at < block_.size())) {
      const std::size_t size = std::min(kBlockSize, block_.size() - at);
      *out_ += static_cast<char>(size);
      out_->append(block_, at, size);
      at += size;
    }
    block_.erase(0, at);
  }

  // The dictionary as a tree: each code's strings one value longer, and
  // the first value of each code's string.
  std::array<std::array<std::uint16_t, 4>, kCodes> child_{};  // 0: none
  std::array<std::uint8_t, kCodes> first_{};
  int next_ = kCodes;
  int width_ = kMinCodeSize + 1;
  std::string block_;  // the codes' bytes not yet in a sub-block
  BitWriter<BitOrder::kLowFirst> bits_{block_};
  std::string* out_ = nullptr;
};

}  // namespace

// The GIF being written. Each frame is the box around the pixels that
// differ from the canvas it is drawn on, its other pixels either in their
// colour or, in long runs, transparent: whichever is shorter. The canvas is
// the frame before, or the one before that when the frame before is put
// back after it is shown ("restore to previous"), which makes blinking and
// returning pictures cheap: again whichever is shorter, so a frame is
// written once the next one has chosen.
struct GifWriter::Encoder {
  Encoder(ByteSink& out, int scale) : out(out), scale(static_cast<std::size_t>(scale)) {
    std::string head = "GIF89a";
    AppendLittle16(head, kImageWidth * scale);
    AppendLittle16(head, kImageHeight * scale);
    head += static_cast<char>(0xF1);  // a global colour table of 4 entries, 8 bits a primary
    head += '\0';                     // background: black
    head += '\0';                     // square pixels
    const std::array<Color, 4> table{kSignPalette[0], kSignPalette[1], clBlack, clBlack};
    for (const Color& c : table) {
      for (const std::uint8_t v : {c.r, c.g, c.b}) head += static_cast<char>(v);
    }
    head += "\x21\xff\x0bNETSCAPE2.0\x03\x01";  // loop forever
    head += std::string("\0\0\0", 3);
    out.Write(head);
  }

  // One frame of the GIF: the sign's picture for `delayCs` hundredths.
  void Put(const Frame& frame, int delayCs) {
    std::vector<std::uint8_t> picture = SignPixels(frame);
    if (shown.empty()) {
      Encode(picture, nullptr, Box{}, delayCs, SIZE_MAX, held);
      shown = std::move(picture);
      return;
    }
    const Box box = DifferingBox(picture, shown);
    Encode(picture, &shown, box, delayCs, SIZE_MAX, next);
    bool restore = false;
    if (!before.empty()) {
      // Worth a try where the picture is nearer the canvas before.
      const Box other = DifferingBox(picture, before);
      if (other.differing < box.differing) {
        restore = Encode(picture, &before, other, delayCs, next.size() - 1, alternative);
        if (restore) std::swap(next, alternative);
      }
    }
    // The held frame's disposal: put back (restore to previous) or kept.
    held[kDisposalAt] = static_cast<char>((held[kDisposalAt] & 1) | (restore ? 0x0C : 0x04));
    out.Write(held);
    std::swap(held, next);
    if (!restore) before = std::move(shown);
    shown = std::move(picture);
  }

  void Close() {
    out.Write(held);
    out.Write(";");
  }

  static constexpr std::size_t kDisposalAt = 3;  // in a frame's bytes

  // The box around the pixels of `picture` that differ from `canvas`, and
  // how many there are.
  struct Box {
    int x1 = 0, y1 = 0, x2 = kImageWidth, y2 = kImageHeight;
    std::size_t differing = 0;
  };
  static Box DifferingBox(const std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>& canvas) {
    Box box{kImageWidth, kImageHeight, 0, 0, 0};
    for (int y = 0; y < kImageHeight; ++y) {
      const std::uint8_t* a = picture.data() + static_cast<std::size_t>(y) * kImageWidth;
      const std::uint8_t* b = canvas.data() + static_cast<std::size_t>(y) * kImageWidth;
      if (std::equal(a, a + kImageWidth, b)) continue;
      int first = kImageWidth, last = 0;
      for (int x = 0; x < kImageWidth; ++x) {
        if (a[x] == b[x]) continue;
        first = std::min(first, x);
        last = x;
        ++box.differing;
      }
      box.x1 = std::min(box.x1, first), box.x2 = std::max(box.x2, last + 1);
      box.y1 = std::min(box.y1, y), box.y2 = y + 1;
    }
    if (box.differing == 0) box = {0, 0, 1, 1, 0};  // a picture held beyond the longest delay
    return box;
  }

  // Appends the frame that turns `canvas` (nothing: the first frame) into
  // `picture` within `box`, unless it takes more than `limit` bytes.
  // Returns whether it did.
  bool Encode(const std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>* canvas,
              const Box& box, int delayCs, std::size_t limit, std::string& bytes) {
    const auto bw = static_cast<std::size_t>(box.x2 - box.x1), bh = static_cast<std::size_t>(box.y2 - box.y1);
    std::string head = "\x21\xf9\x04";
    head += static_cast<char>(canvas ? 0x05 : 0x04);  // kept under the next frame; kAsBefore transparent
    AppendLittle16(head, delayCs);
    head += static_cast<char>(kAsBefore);
    head += '\0';
    head += ',';
    AppendLittle16(head, box.x1 * static_cast<int>(scale));
    AppendLittle16(head, box.y1 * static_cast<int>(scale));
    AppendLittle16(head, static_cast<int>(bw * scale));
    AppendLittle16(head, static_cast<int>(bh * scale));
    head += '\0';  // no local colour table, not interlaced

    // The box at scale 1, row after row: each pixel's colour, and whether
    // the canvas shows it already.
    constexpr std::uint8_t kSame = 4;
    cells.resize(bw * bh);
    for (std::size_t y = 0; y < bh; ++y) {
      const std::size_t at =
          (static_cast<std::size_t>(box.y1) + y) * kImageWidth + static_cast<std::size_t>(box.x1);
      for (std::size_t x = 0; x < bw; ++x) {
        const std::uint8_t p = picture[at + x];
        cells[y * bw + x] = canvas && (*canvas)[at + x] == p ? static_cast<std::uint8_t>(p | kSame) : p;
      }
    }
    // The unchanged pixels in their colour, then long runs of them
    // transparent where there are such runs.
    bool longRuns = false;
    std::string best;
    for (const bool transparentRuns : {false, true}) {
      if (transparentRuns && !longRuns) break;
      values.resize(cells.size());
      for (std::size_t i = 0; i < cells.size();) {
        std::size_t end = i;
        while (end < cells.size() && (cells[end] & kSame)) ++end;
        const bool longRun = end - i >= kLongRun;
        longRuns = longRuns || longRun;
        for (; i < end; ++i) {
          values[i] = transparentRuns && longRun ? kAsBefore : static_cast<std::uint8_t>(cells[i] & ~kSame);
        }
        if (i < cells.size()) values[i] = cells[i], ++i;
      }
      pixels.Reset(bw, bh, scale);
      for (std::size_t y = 0; y < bh; ++y) pixels.SetRow(y, values.data() + y * bw);
      const std::size_t room = std::min(limit, best.empty() ? limit : best.size() - 1);
      if (room < head.size()) continue;
      std::string data;
      if (lzw.Compress(pixels, room - head.size(), data)) best = head + data;
    }
    if (best.empty()) return false;
    bytes = std::move(best);
    return true;
  }

  ByteSink& out;
  std::size_t scale;
  Lzw lzw;
  BoxPixels pixels;
  std::vector<std::uint8_t> shown;          // what the GIF shows so far, at scale 1
  std::vector<std::uint8_t> before;         // the canvas the last frame was drawn on
  std::string held;                         // the last frame, until its disposal is chosen
  std::string next, alternative;            // the frame being chosen
  std::vector<std::uint8_t> cells, values;  // a frame's box at scale 1
};

GifWriter::GifWriter(const GifRange& range, int scale, ByteSink& out, Progress progress)
    : range_(range),
      progress_(std::move(progress)),
      steps_(static_cast<std::size_t>((range.to - range.from) / kGifStepMs + 1)),
      next_(range.from),
      encoder_(std::make_unique<Encoder>(out, scale)) {}

GifWriter::~GifWriter() = default;

void GifWriter::Picture(std::int64_t t, const Frame& frame) {
  StepsBefore(t);
  if (t <= range_.to) current_ = frame;
}

void GifWriter::Finish() {
  StepsBefore(range_.to + 1);
  if (range_.holdLast) Add(current_, kHoldLastCs);
  if (held_) encoder_->Put(pending_, pendingCs_);
  encoder_->Close();
}

void GifWriter::StepsBefore(std::int64_t t) {
  for (; next_ < t && next_ <= range_.to; next_ += kGifStepMs) {
    Add(current_, static_cast<int>(kGifStepMs / 10));
    ++done_;
    if (progress_) progress_(done_, steps_);
  }
}

void GifWriter::Add(const Frame& frame, int cs) {
  if (held_ && pending_ == frame && pendingCs_ + cs <= kMaxGifDelayCs) {
    pendingCs_ += cs;
    return;
  }
  if (held_) encoder_->Put(pending_, pendingCs_);
  pending_ = frame;
  pendingCs_ = cs;
  held_ = true;
}

void WriteGif(const ShowTimeline& timeline, const GifRange& range, int scale, ByteSink& out,
              const GifWriter::Progress& progress) {
  GifWriter gif(range, scale, out, progress);
  for (const FrameAt& change : timeline.changes) gif.Picture(change.t, change.frame);
  gif.Finish();
}

std::string EncodeGif(const ShowTimeline& timeline, const GifRange& range, int scale) {
  StringSink out;
  WriteGif(timeline, range, scale, out);
  return std::move(out.bytes());
}

}  // namespace runline
