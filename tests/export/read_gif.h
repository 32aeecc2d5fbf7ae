// GIFs read back for the tests with giflib: every frame composed onto the
// canvas, with its delay, one palette index per pixel.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "matrix/canvas.h"
#include "matrix/matrix.h"

namespace runline::testing {

inline constexpr std::uint8_t kNeverDrawn = 0xFF;

struct ReadGif {
  int width = 0, height = 0;
  std::vector<int> delays;  // centiseconds
  bool loops = false;
  std::vector<std::vector<std::uint8_t>> pictures;  // composed, one byte per pixel
};

inline int ReadFromString(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<std::istringstream*>(gif->UserData);
  in->read(reinterpret_cast<char*>(out), n);
  return static_cast<int>(in->gcount());
}

inline ReadGif Decode(const std::string& bytes) {
  std::istringstream in(bytes);
  int err = 0;
  GifFileType* gif = DGifOpen(&in, ReadFromString, &err);
  ReadGif r;
  if (!gif) {
    ADD_FAILURE() << "not a GIF: " << GifErrorString(err);
    return r;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "broken GIF: " << GifErrorString(gif->Error);
    DGifCloseFile(gif, &err);
    return r;
  }
  r.width = gif->SWidth;
  r.height = gif->SHeight;
  // Composed as a browser does: transparent pixels leave the canvas as it
  // was, a frame to restore is taken off again after it was shown, and a
  // pixel no frame has drawn yet is kNeverDrawn.
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(r.width * r.height), kNeverDrawn);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& img = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    r.delays.push_back(gcb.DelayTime);
    for (int e = 0; e < img.ExtensionBlockCount; ++e) {
      if (img.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) r.loops = true;
    }
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) ADD_FAILURE() << "frame " << i << " clears to the background";
    const std::vector<std::uint8_t> under = canvas;
    const GifImageDesc& d = img.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifByteType index = img.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        canvas[static_cast<std::size_t>((d.Top + y) * r.width + d.Left + x)] = index;
      }
    }
    r.pictures.push_back(canvas);
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) canvas = under;
  }
  DGifCloseFile(gif, &err);
  return r;
}

inline std::vector<std::uint8_t> Indexed(const Frame& frame) {
  PixelCanvas c(kImageWidth, kImageHeight);
  PaintFrame(frame, c);
  std::vector<std::uint8_t> out;
  for (std::uint32_t p : c.pixels()) out.push_back(p != 0);
  return out;
}

}  // namespace runline::testing
