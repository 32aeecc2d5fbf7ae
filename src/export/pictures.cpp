#include "export/pictures.h"

#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "matrix/canvas.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

constexpr std::int64_t kGifStepMs = 20;
constexpr int kHoldLastCs = 200;
constexpr int kMaxGifDelayCs = 65535;

// The sign's picture at scale 1, one byte per pixel: 0 black, 1 red.
std::vector<std::uint8_t> IndexedPicture(const Frame& frame) {
  PixelCanvas canvas(kImageWidth, kImageHeight);
  PaintFrame(frame, canvas);
  std::vector<std::uint8_t> out(canvas.pixels().size());
  std::transform(canvas.pixels().begin(), canvas.pixels().end(), out.begin(),
                 [](std::uint32_t p) { return static_cast<std::uint8_t>(p != 0); });
  return out;
}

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

namespace {
void PutBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                     static_cast<uInt>(body.size()))));
}
}  // namespace

std::string EncodePng(const Frame& frame, int scale) {
  // A two-colour palette image: black and red, one byte per pixel.
  const std::vector<std::uint8_t> picture = IndexedPicture(frame);
  const auto w = static_cast<std::uint32_t>(kImageWidth * scale);
  const auto h = static_cast<std::uint32_t>(kImageHeight * scale);
  std::string raw;
  raw.reserve(static_cast<std::size_t>(h) * (w + 1));
  for (std::uint32_t y = 0; y < h; ++y) {
    raw += '\0';  // no filter
    const std::uint8_t* row = picture.data() + static_cast<std::size_t>(y / scale) * kImageWidth;
    for (std::uint32_t x = 0; x < w; ++x) raw += static_cast<char>(row[x / scale]);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("PNG encoder: compression failed");
  }
  packed.resize(packedSize);

  std::string header;
  PutBigEndian(header, w);
  PutBigEndian(header, h);
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit palette indices, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  PutChunk(out, "IHDR", header);
  PutChunk(out, "PLTE", std::string("\x00\x00\x00\xff\x00\x00", 6));
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", "");
  return out;
}

// The GIF being written: giflib's handle and what the image shows so far.
struct GifWriter::Encoder {
  Encoder(ByteSink& out, int scale) : sink{&out, nullptr}, scale(scale) {
    int err = 0;
    gif.reset(EGifOpen(&sink, WriteToSink, &err));
    if (!gif) throw std::runtime_error(std::string("GIF encoder: ") + GifErrorString(err));
    EGifSetGifVersion(gif.get(), true);
    const GifColorType colors[2] = {{0, 0, 0}, {255, 0, 0}};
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
    const std::vector<std::uint8_t> picture = IndexedPicture(frame);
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

std::string EncodeCHeader(const ShowTimeline& timeline) {
  StringSink out;
  WriteCHeader(timeline, out);
  return std::move(out.bytes());
}

FirmwareShow FirmwareFrames(const ShowTimeline& timeline) {
  // A frame lasts until the next change; the last one stays, or lasts to the
  // end of a part. A pause longer than 16 bits of milliseconds repeats its
  // frame.
  FirmwareShow show;
  const auto& c = timeline.changes;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (i + 1 == c.size() && !timeline.endsAt) {
      show.frames.push_back({&c[i].frame, 0});
      break;
    }
    const std::int64_t until = i + 1 < c.size() ? c[i + 1].t : *timeline.endsAt;
    for (std::int64_t left = until - c[i].t; left > 0;) {
      const std::int64_t part = std::min<std::int64_t>(left, 65535);
      show.frames.push_back({&c[i].frame, static_cast<std::uint16_t>(part)});
      left -= part;
    }
  }
  show.totalMs = timeline.endsAt ? *timeline.endsAt : c.empty() ? 0 : c.back().t;
  return show;
}

void WriteCHeader(const ShowTimeline& timeline, ByteSink& sink) {
  const FirmwareShow show = FirmwareFrames(timeline);
  const std::vector<TimedFrame>& entries = show.frames;
  const std::int64_t total = show.totalMs;

  // Written out line by line: a header of a long show runs to many MB.
  std::string out;
  const auto pass = [&] {
    sink.Write(out);
    out.clear();
  };
  char buf[64];
  out += "/* The running-line show for a 96 x 7 LED sign, generated by runline-export.\n";
  std::snprintf(buf, sizeof buf, " * %zu frames, %lld ms", entries.size(), static_cast<long long>(total));
  out += buf;
  out += timeline.endsAt ? ", a part of the show that ends with the last frame.\n"
                         : " until the last frame, which stays.\n";
  out += " * runline_frames[i]: the 96 column bytes of frame i, column 0 first,\n";
  out += " *   bit r = LED of row r counted from the top (bit 7 unused).\n";
  out += " * runline_frame_ms[i]: how long frame i stands; 0 = for good. */\n";
  out += "#ifndef RUNLINE_FRAMES_H\n#define RUNLINE_FRAMES_H\n\n#include <stdint.h>\n\n";
  std::snprintf(buf, sizeof buf, "#define RUNLINE_FRAME_COUNT %zu\n\n", entries.size());
  out += buf;
  out += "static const uint8_t runline_frames[RUNLINE_FRAME_COUNT][96] = {\n";
  std::int64_t t = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += "  {";
    for (std::size_t col = 0; col < kVisibleColumns; ++col) {
      std::snprintf(buf, sizeof buf, col ? ",0x%02x" : "0x%02x", (*entries[i].frame)[col]);
      out += buf;
    }
    std::snprintf(buf, sizeof buf, "}%s /* %zu: %lld ms */\n", i + 1 < entries.size() ? "," : " ", i,
                  static_cast<long long>(t));
    out += buf;
    pass();
    t += entries[i].ms;
  }
  out += "};\n\nstatic const uint16_t runline_frame_ms[RUNLINE_FRAME_COUNT] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%u%s", i % 16 == 0 ? "  " : " ", entries[i].ms,
                  i + 1 < entries.size() ? "," : "");
    out += buf;
    if (i % 16 == 15 || i + 1 == entries.size()) {
      out += '\n';
      pass();
    }
  }
  out += "};\n\n#endif /* RUNLINE_FRAMES_H */\n";
  pass();
}

}  // namespace runline
