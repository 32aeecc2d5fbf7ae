// The picture formats, read back: PNG pixels, GIF frames and delays, and the
// C header compiled by the system compiler.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include "encode/firmware_frames.h"
#include "encode/gif.h"
#include "encode/png.h"
#include "export/read_gif.h"
#include "matrix/canvas.h"
#include "matrix/matrix.h"
#include "support/show_trace.h"

namespace runline {
namespace {

using runline::testing::Decode;
using runline::testing::FrameWith;
using runline::testing::Indexed;
using runline::testing::ReadGif;

// A short show: blank at 0, a dot at 30 ms, a bar at 35 ms (between two
// GIF steps), blank again at 100 ms.
ShowTimeline SmallTimeline() {
  ShowTimeline tl;
  tl.changes = {{0, Frame{}}, {30, FrameWith({{0, 1}})}, {35, FrameWith({{95, 0x7F}})}, {100, Frame{}}};
  tl.lastTick = 100;
  return tl;
}

TEST(PictureAt, IsTheFrameLastDrawnAtOrBeforeTheMoment) {
  const ShowTimeline tl = SmallTimeline();
  EXPECT_EQ(PictureAt(tl, 29), Frame{});
  EXPECT_EQ(PictureAt(tl, 30), FrameWith({{0, 1}}));
  EXPECT_EQ(PictureAt(tl, 99), FrameWith({{95, 0x7F}}));
  EXPECT_EQ(PictureAt(tl, 100), Frame{});
}

TEST(Png, PixelsAreThoseOfTheSignEnlargedPixelForPixel) {
  const Frame frame = FrameWith({{0, 0x01}, {95, 0x40}, {48, 0x88}});
  PixelCanvas reference(kImageWidth, kImageHeight);
  PaintFrame(frame, reference);
  for (int scale : {1, 3}) {
    const std::string png = EncodePng(frame, scale);
    QImage img;
    ASSERT_TRUE(
        img.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    ASSERT_EQ(img.size(), QSize(kImageWidth * scale, kImageHeight * scale));
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const Color want = reference.Pixel(x / scale, y / scale);
        const QRgb got = img.pixel(x, y);
        ASSERT_EQ(qRed(got), want.r) << "scale " << scale << " pixel " << x << "," << y;
        ASSERT_EQ(qGreen(got), want.g);
      }
    }
  }
}

TEST(Gif, SamplesEvery20MsMergesRepeatsAndCoversTheWholeRange) {
  const ShowTimeline tl = SmallTimeline();
  // Samples at 0, 20, ..., 120: blank, blank, then the bar at 40, 60 and 80
  // (the dot of 30 never reaches a sample), blank at 100 and 120.
  const ReadGif g = Decode(EncodeGif(tl, {0, 120, false}, 1));
  EXPECT_TRUE(g.loops);
  EXPECT_EQ(g.width, kImageWidth);
  ASSERT_EQ(g.delays, (std::vector<int>{4, 6, 4}));
  EXPECT_EQ(g.pictures[0], Indexed(Frame{}));
  EXPECT_EQ(g.pictures[1], Indexed(FrameWith({{95, 0x7F}})));
  EXPECT_EQ(g.pictures[2], Indexed(Frame{}));
}

TEST(Gif, HoldsTheLastPictureForTwoSecondsAndScales) {
  const ShowTimeline tl = SmallTimeline();
  const ReadGif g = Decode(EncodeGif(tl, {0, 30, true}, 2));
  EXPECT_EQ(g.width, kImageWidth * 2);
  EXPECT_EQ(g.height, kImageHeight * 2);
  // Samples 0 and 20 are blank; the picture at 30 (the dot) stays 2 s.
  ASSERT_EQ(g.delays, (std::vector<int>{4, 200}));
  EXPECT_EQ(g.pictures[1][static_cast<std::size_t>(2 * 2 * g.width + 2 * 2)], 1)
      << "the dot's first red pixel";
}

// Seeded pictures: LEDs switched on and off, the picture scrolled, pictures
// that come back (blinking), busy ones that fill the compressor's
// dictionary at scale 3, and repeats; giflib and Qt's reader (as a browser,
// it composes frames itself) must both show every one exactly.
TEST(Gif, SeededPicturesComeOutExactInTwoReaders) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    auto led = [&] { return static_cast<std::uint8_t>(rng() & 0x7F); };
    ShowTimeline tl;
    std::vector<Frame> want;  // the GIF's frames: equal neighbours merged
    Frame f{};
    for (std::int64_t t = 0; t < 60 * 20; t += 20) {
      switch (rng() % 5) {
        case 0:
          for (int n = 0; n < 3; ++n) f[rng() % f.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 7));
          break;
        case 1:
          if (want.size() >= 2) f = want[want.size() - 2];
          break;
        case 2:
          std::rotate(f.begin(), f.begin() + 1, f.end());
          f.back() = led();
          break;
        case 3:
          for (std::uint8_t& column : f) column = led();
          break;
        default:
          break;
      }
      tl.changes.push_back({t, f});
      if (want.empty() || want.back() != f) want.push_back(f);
    }
    tl.lastTick = tl.changes.back().t;
    const int scale = seed % 2 ? 1 : 3;
    const std::string gif = EncodeGif(tl, {0, tl.lastTick, false}, scale);

    // Frame i's palette index at (x, y), 0 black or 1 red.
    std::vector<std::vector<std::uint8_t>> indexed;
    for (const Frame& frame : want) indexed.push_back(Indexed(frame));
    const auto index = [&](std::size_t i, int x, int y) {
      return indexed[i][static_cast<std::size_t>(y / scale * kImageWidth + x / scale)];
    };

    const ReadGif g = Decode(gif);
    ASSERT_EQ(g.pictures.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
          ASSERT_EQ(g.pictures[i][static_cast<std::size_t>(y * g.width + x)], index(i, x, y))
              << "giflib: frame " << i << " pixel " << x << "," << y;
        }
      }
    }

    QByteArray bytes(gif.data(), static_cast<qsizetype>(gif.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    for (std::size_t i = 0; i < want.size(); ++i) {
      const QImage img = reader.read().convertToFormat(QImage::Format_ARGB32);
      ASSERT_FALSE(img.isNull()) << "Qt: frame " << i << ": " << reader.errorString().toStdString();
      ASSERT_EQ(img.size(), QSize(kImageWidth * scale, kImageHeight * scale));
      for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
          ASSERT_EQ(img.pixel(x, y), index(i, x, y) ? 0xFFFF0000u : 0xFF000000u)
              << "Qt: frame " << i << " pixel " << x << "," << y;
        }
      }
    }
  }
}

// Runs a shell command, returning its exit status.
int Shell(const std::string& cmd) {
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(CHeader, CompilesCleanAsCAndCppAndHoldsTheDistinctFrames) {
  const ShowTimeline tl = SmallTimeline();
  const auto dir = std::filesystem::temp_directory_path() / ("runline-header-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "show.h") << EncodeCHeader(tl);
  // Prints every frame and its duration so that the test can compare them.
  std::ofstream(dir / "dump.c") << R"(#include <stdio.h>
#include "show.h"
int main(void) {
  int i, c;
  for (i = 0; i < RUNLINE_FRAME_COUNT; ++i) {
    printf("%u", (unsigned)runline_frame_ms[i]);
    for (c = 0; c < 96; ++c) printf(" %u", (unsigned)runline_frames[i][c]);
    printf("\n");
  }
  return 0;
}
)";
  std::filesystem::copy_file(dir / "dump.c", dir / "dump.cpp");
  const std::string d = dir.string();
  ASSERT_EQ(Shell("cc -std=c99 -Wall -Wextra -pedantic -Werror -o " + d + "/dump_c " + d + "/dump.c"), 0);
  ASSERT_EQ(Shell("c++ -std=c++17 -Wall -Wextra -pedantic -Werror -o " + d + "/dump_cpp " + d + "/dump.cpp"),
            0);
  ASSERT_EQ(Shell(d + "/dump_c > " + d + "/out_c.txt && " + d + "/dump_cpp > " + d + "/out_cpp.txt"), 0);

  std::ostringstream want;
  const std::vector<int> durations = {30, 5, 65, 0};
  for (std::size_t i = 0; i < tl.changes.size(); ++i) {
    want << durations[i];
    for (std::uint8_t b : tl.changes[i].frame) want << ' ' << unsigned{b};
    want << '\n';
  }
  for (const char* out : {"/out_c.txt", "/out_cpp.txt"}) {
    std::ifstream in(d + out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), want.str()) << out;
  }
  std::filesystem::remove_all(dir);
}

TEST(CHeader, APauseBeyond16BitsRepeatsItsFrame) {
  ShowTimeline tl;
  tl.changes = {{0, Frame{}}, {70000, FrameWith({{1, 1}})}};
  const std::string h = EncodeCHeader(tl);
  EXPECT_NE(h.find("#define RUNLINE_FRAME_COUNT 3"), std::string::npos) << h.substr(0, 400);
  EXPECT_NE(h.find("65535, 4465, 0"), std::string::npos);
}

}  // namespace
}  // namespace runline
