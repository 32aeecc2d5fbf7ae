#include "encode/png.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/byte_order.h"
#include "encode/deflate.h"
#include "encode/sign_pixels.h"
#include "matrix/matrix.h"

namespace runline {

namespace {

void PutChunk(std::string& out, const char* type, const std::string& data) {
  AppendBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  AppendBig32(out, Crc32(body));
}

}  // namespace

std::string EncodePng(const Frame& frame, int scale) {
  // A two-colour palette image: black and red, one byte per pixel.
  const std::vector<std::uint8_t> picture = SignPixels(frame);
  const auto w = static_cast<std::uint32_t>(kImageWidth * scale);
  const auto h = static_cast<std::uint32_t>(kImageHeight * scale);
  std::string raw;
  raw.reserve(static_cast<std::size_t>(h) * (w + 1));
  for (std::uint32_t y = 0; y < h; ++y) {
    raw += '\0';  // no filter
    const std::uint8_t* row = picture.data() + static_cast<std::size_t>(y / scale) * kImageWidth;
    for (std::uint32_t x = 0; x < w; ++x) raw += static_cast<char>(row[x / scale]);
  }
  const std::string packed = ZlibStream(raw);

  std::string header;
  AppendBig32(header, w);
  AppendBig32(header, h);
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit palette indices, no interlace
  std::string palette;
  for (const Color& c : kSignPalette) {
    for (const std::uint8_t v : {c.r, c.g, c.b}) palette += static_cast<char>(v);
  }
  std::string out = "\x89PNG\r\n\x1a\n";
  PutChunk(out, "IHDR", header);
  PutChunk(out, "PLTE", palette);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", "");
  return out;
}

}  // namespace runline
