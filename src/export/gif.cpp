#include "export/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "export/sign_pixels.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

constexpr std::int64_t kGifStepMs = 20;
constexpr int kHoldLastCs = 200;
constexpr int kMaxGifDelayCs = 65535;

// giflib's output: the sink, and the error it raised, which must not cross
// the C library; giflib reports a short write and we raise it again.
struct GifSink {
  ByteSink* out;
  std::exception_ptr error;
};

int WriteToSink(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* sink = static_cast<GifSink*>(gif->UserData);
  if (sink->error) return 0;
  try {
    sink->out->Write(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n)));
  } catch (...) {
    sink->error = std::current_exception();
    return 0;
  }
  return n;
}

void Check(int status, GifFileType* gif, const char* what) {
  if (status == GIF_OK) return;
  if (const auto& error = static_cast<GifSink*>(gif->UserData)->error) std::rethrow_exception(error);
  throw std::runtime_error(std::string("GIF encoder: ") + what + ": " + GifErrorString(gif->Error));
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    EGifCloseFile(gif, &err);
  }
};

}  // namespace

// The GIF being written: giflib's handle and what the image shows so far.
struct GifWriter::Encoder {
  Encoder(ByteSink& out, int scale) : sink{&out, nullptr}, scale(scale) {
    int err = 0;
    gif.reset(EGifOpen(&sink, WriteToSink, &err));
    if (!gif) throw std::runtime_error(std::string("GIF encoder: ") + GifErrorString(err));
    EGifSetGifVersion(gif.get(), true);
    GifColorType colors[kSignPalette.size()];
    for (std::size_t i = 0; i < kSignPalette.size(); ++i) {
      colors[i] = {kSignPalette[i].r, kSignPalette[i].g, kSignPalette[i].b};
    }
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> palette(GifMakeMapObject(2, colors),
                                                                       GifFreeMapObject);
    Check(EGifPutScreenDesc(gif.get(), kImageWidth * scale, kImageHeight * scale, 1, 0, palette.get()),
          gif.get(), "screen");
    // Loop forever.
    Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), gif.get(), "loop");
    Check(EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0"), gif.get(), "loop");
    const unsigned char loop[3] = {1, 0, 0};
    Check(EGifPutExtensionBlock(gif.get(), 3, loop), gif.get(), "loop");
    Check(EGifPutExtensionTrailer(gif.get()), gif.get(), "loop");
    line.resize(static_cast<std::size_t>(kImageWidth * scale));
  }

  // One frame of the GIF: the sign's picture for `delayCs` hundredths.
  void Put(const Frame& frame, int delayCs) {
    const std::vector<std::uint8_t> picture = SignPixels(frame);
    // Only the box around the changed pixels is written; the rest stays.
    int x1 = 0, y1 = 0, x2 = kImageWidth, y2 = kImageHeight;
    if (!shown.empty()) {
      x1 = kImageWidth, y1 = kImageHeight, x2 = 0, y2 = 0;
      for (int y = 0; y < kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * kImageWidth + static_cast<std::size_t>(x);
          if (picture[i] == shown[i]) continue;
          x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x + 1), y2 = std::max(y2, y + 1);
        }
      }
      if (x1 >= x2) x1 = 0, y1 = 0, x2 = 1, y2 = 1;  // a picture held beyond the longest delay
    }
    const unsigned char control[4] = {0x04,  // keep this frame under the next one
                                      static_cast<unsigned char>(delayCs & 0xFF),
                                      static_cast<unsigned char>(delayCs >> 8), 0};
    Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, control), gif.get(), "frame");
    const int bw = (x2 - x1) * scale;
    Check(EGifPutImageDesc(gif.get(), x1 * scale, y1 * scale, bw, (y2 - y1) * scale, false, nullptr),
          gif.get(), "frame");
    for (int y = y1 * scale; y < y2 * scale; ++y) {
      const std::uint8_t* row = picture.data() + static_cast<std::size_t>(y / scale) * kImageWidth;
      for (int x = 0; x < bw; ++x) line[static_cast<std::size_t>(x)] = row[x1 + x / scale];
      Check(EGifPutLine(gif.get(), line.data(), bw), gif.get(), "pixels");
    }
    shown = picture;
  }

  void Close() {
    int err = 0;
    const int closed = EGifCloseFile(gif.release(), &err);
    if (sink.error) std::rethrow_exception(sink.error);
    if (closed != GIF_OK) throw std::runtime_error(std::string("GIF encoder: ") + GifErrorString(err));
  }

  GifSink sink;
  int scale;
  std::unique_ptr<GifFileType, GifCloser> gif;
  std::vector<std::uint8_t> shown;  // what the GIF shows so far, at scale 1
  std::vector<GifPixelType> line;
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
