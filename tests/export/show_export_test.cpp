// The picture formats on the whole show, checked against the trace.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/moments.h"
#include "encode/firmware_frames.h"
#include "encode/gif.h"
#include "encode/packed.h"
#include "encode/png.h"
#include "matrix/canvas.h"
#include "matrix/matrix.h"
#include "support/command.h"
#include "support/show_trace.h"

namespace runline {
namespace {

using runline::testing::PlayRecorded;
using runline::testing::RunCommand;
using runline::testing::SameFrame;
using runline::testing::ShowRun;

class WholeShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new ShowRun(PlayRecorded({0}));
    timeline_ = new ShowTimeline(RecordTimeline({0}));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete timeline_;
  }
  // The frame of the last tick at or before t, from the trace.
  static Frame TraceFrameAt(std::int64_t t) {
    Frame f{};
    for (const auto& tick : run_->ticks) {
      if (tick.t <= t) f = tick.frame;
    }
    return f;
  }
  static ShowRun* run_;
  static ShowTimeline* timeline_;
};
ShowRun* WholeShow::run_ = nullptr;
ShowTimeline* WholeShow::timeline_ = nullptr;

TEST_F(WholeShow, TimelineAgreesWithTheTraceAtEveryMoment) {
  ASSERT_TRUE(run_->ended);
  EXPECT_EQ(timeline_->lastTick, 107905);
  std::size_t next = 0;  // the first tick after t
  Frame shown{};
  for (std::int64_t t = 0; t <= 110000; t += 5) {
    while (next < run_->ticks.size() && run_->ticks[next].t <= t) shown = run_->ticks[next++].frame;
    ASSERT_TRUE(SameFrame(shown, PictureAt(*timeline_, t))) << "at " << t << " ms";
  }
}

TEST_F(WholeShow, PngDuringThePauseAndOfTheHangingPhrase) {
  // State 2 (at 3500 ms) does not draw: the pause shows the running line's
  // last frame until state 3 draws at 5500 ms.
  for (const std::int64_t at : {4500, 107905, 300000}) {
    const Frame want = TraceFrameAt(at);
    if (at == 4500) {
      ASSERT_EQ(want, TraceFrameAt(3480));
    }
    const std::string png = EncodePng(PictureAt(*timeline_, at), 1);
    QImage img;
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size())));
    PixelCanvas reference(kImageWidth, kImageHeight);
    PaintFrame(want, reference);
    for (int y = 0; y < kImageHeight; ++y) {
      for (int x = 0; x < kImageWidth; ++x) {
        ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF,
                  reference.pixels()[static_cast<std::size_t>(y * kImageWidth + x)])
            << "at " << at << " ms, pixel " << x << "," << y;
      }
    }
  }
}

int ReadFromString(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<std::istringstream*>(gif->UserData);
  in->read(reinterpret_cast<char*>(out), n);
  return static_cast<int>(in->gcount());
}

TEST_F(WholeShow, GifCoversTheShowAndHoldsTheEnd) {
  const std::string gif = EncodeGif(*timeline_, {0, timeline_->lastTick, true}, 1);
  EXPECT_LT(gif.size(), 4u << 20) << "a few MB at most";
  std::istringstream in(gif);
  int err = 0;
  GifFileType* g = DGifOpen(&in, ReadFromString, &err);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  // The samples at 0, 20, ..., 107900 merged where equal, then the end for 2 s.
  std::size_t expectedFrames = 0;
  const Frame* last = nullptr;
  for (std::int64_t t = 0; t <= 107905; t += 20) {
    const Frame& f = PictureAt(*timeline_, t);
    if (!last || f != *last) ++expectedFrames;
    last = &f;
  }
  if (PictureAt(*timeline_, 107905) != *last) ++expectedFrames;
  EXPECT_EQ(static_cast<std::size_t>(g->ImageCount), expectedFrames);
  long total = 0;
  for (int i = 0; i < g->ImageCount; ++i) {
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(g, i, &gcb);
    ASSERT_GE(gcb.DelayTime, 2) << "frame " << i;
    ASSERT_EQ(gcb.DelayTime % 2, 0) << "frame " << i;
    total += gcb.DelayTime;
  }
  EXPECT_EQ(total * 10, 107920 + 2000);
  GraphicsControlBlock lastGcb{};
  DGifSavedExtensionToGCB(g, g->ImageCount - 1, &lastGcb);
  EXPECT_GE(lastGcb.DelayTime, 200);
  DGifCloseFile(g, &err);
}

TEST_F(WholeShow, CHeaderPlaysTheTraceFrameForFrame) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("runline-show-header-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "show.h") << EncodeCHeader(*timeline_);
  std::ofstream(dir / "dump.c") << R"(#include <stdio.h>
#include "show.h"
int main(void) {
  unsigned long t = 0;
  int i, c;
  for (i = 0; i < RUNLINE_FRAME_COUNT; ++i) {
    printf("%lu", t);
    for (c = 0; c < 96; ++c) printf(" %u", (unsigned)runline_frames[i][c]);
    printf(" %u\n", (unsigned)runline_frame_ms[i]);
    t += runline_frame_ms[i];
  }
  return 0;
}
)";
  const std::string d = dir.string();
  ASSERT_EQ(std::system(("cc -std=c99 -Wall -Wextra -pedantic -Werror -o " + d + "/dump " + d +
                         "/dump.c && " + d + "/dump > " + d + "/out.txt")
                            .c_str()),
            0);
  // Expected: the blank sign at 0, then every tick whose picture differs
  // from the one before, each lasting until the next; the last stays.
  std::vector<std::pair<std::int64_t, Frame>> frames{{0, Frame{}}};
  for (const auto& tick : run_->ticks) {
    if (tick.frame != frames.back().second) frames.emplace_back(tick.t, tick.frame);
  }
  std::ostringstream want;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    want << frames[i].first;
    for (std::uint8_t b : frames[i].second) want << ' ' << unsigned{b};
    want << ' ' << (i + 1 < frames.size() ? frames[i + 1].first - frames[i].first : 0) << '\n';
  }
  std::ifstream out(d + "/out.txt");
  std::stringstream got;
  got << out.rdbuf();
  EXPECT_EQ(got.str(), want.str());
  std::filesystem::remove_all(dir);
}

// The exporter writes its GIF while the show plays, keeping no recording of
// it: the bytes are those of the recorded show's GIF, also where pictures
// change after the end of the range.
TEST(StreamedGif, TheExportersGifIsTheRecordedShowsGif) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("runline-streamed-gif-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::vector<std::int64_t> presses;
    std::string args;
    std::optional<GifRange> range;  // the whole show when empty
    int scale;
  };
  for (const Case& c : {Case{{0, 30000}, "--press-at 0,30000", std::nullopt, 1},
                        Case{{0}, "--from 8000 --to 16000 --scale 2", GifRange{8000, 16000, false}, 2}}) {
    const ShowTimeline tl = RecordTimeline(c.presses);
    const std::string file = (dir / "show.gif").string();
    ASSERT_EQ(
        std::system((std::string(RUNLINE_EXPORT_BIN) + " --format gif " + c.args + " -o " + file).c_str()),
        0);
    std::ifstream in(file, std::ios::binary);
    std::stringstream streamed;
    streamed << in.rdbuf();
    const std::string recorded = EncodeGif(tl, c.range.value_or(GifRange{0, tl.lastTick, true}), c.scale);
    EXPECT_EQ(streamed.str().size(), recorded.size()) << c.args;
    EXPECT_TRUE(streamed.str() == recorded) << c.args;
  }
  std::filesystem::remove_all(dir);
}

// The exporter keeps no recording for the other picture formats either: it
// plays the show again for each pass. What it writes is what the recorded
// show gives, with presses within a tick of each other, after the show's
// end, and for a part of the show.
TEST(StreamedFormats, AreTheRecordedShows) {
  struct Case {
    std::vector<std::int64_t> presses;
    std::optional<ShowPart> part;
    std::string args;
    bool png = true;  // --effect takes one effect for a PNG
  };
  const EffectSpan& e12 = SpanOfEffect(12);
  const EffectSpan& e19 = SpanOfEffect(19);
  for (const Case& c : {Case{{0, 5000, 5003, 60000}, std::nullopt, "--press-at 0,5000,5003,60000"},
                        Case{{0, 107905, 200000}, std::nullopt, "--press-at 0,107905,200000"},
                        Case{{0}, ShowPart{e12.startMs, SpanOfEffect(13).endMs}, "--effect 12-13", false},
                        Case{{0}, ShowPart{e19.startMs, std::nullopt}, "--effect 19"}}) {
    SCOPED_TRACE(c.args);
    const ShowTimeline whole = RecordTimeline(c.presses);
    const ShowTimeline tl = c.part ? PartOf(whole, c.part->from, c.part->until) : whole;
    const std::string exporter = std::string(RUNLINE_EXPORT_BIN) + " " + c.args;
    EXPECT_TRUE(RunCommand(exporter + " --format c").out == EncodeCHeader(tl));
    EXPECT_TRUE(RunCommand(exporter + " --format packed -o -").out == EncodePacked(tl));
    for (const std::int64_t at : {0, 5001, 70000, 250000}) {
      if (!c.png) break;
      const std::int64_t from = c.part ? c.part->from : 0;
      EXPECT_TRUE(RunCommand(exporter + " --format png --at " + std::to_string(at) + " -o -").out ==
                  EncodePng(PictureAt(whole, from + at), 1))
          << "at " << at;
    }
  }
}

}  // namespace
}  // namespace runline
