// runline-export --effect: each format's output is the slice of the whole
// show's output that the effect's span covers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/moments.h"
#include "export/read_gif.h"
#include "support/c_header.h"
#include "support/command.h"
#include "support/show_trace.h"

namespace runline {
namespace {

namespace fs = std::filesystem;
using testing::Decode;
using testing::Indexed;
using testing::PlayRecorded;
using testing::ReadGif;
using testing::ShowRun;

// The exporter's standard output for these arguments; fails on an error.
std::string Export(const std::string& args) {
  testing::CommandResult r = testing::RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args);
  EXPECT_EQ(r.status, 0) << args;
  return std::move(r.out);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The labels column of a trace line.
std::string LabelsOf(const std::string& line) {
  std::istringstream in(line);
  std::string n, t, step, interval, labels;
  in >> n >> t >> step >> interval >> labels;
  return labels;
}

const ShowRun& WholeShow() {
  static const ShowRun run = PlayRecorded({0});
  return run;
}

// The picture on the sign at t: the frame of the last tick at or before it.
Frame PictureAt(std::int64_t t) {
  Frame f{};
  for (const auto& tick : WholeShow().ticks) {
    if (tick.t > t) break;
    f = tick.frame;
  }
  return f;
}

TEST(EffectExport, TracesOfTheEffectsAddUpToTheWholeTraceEachUnderItsOwnLabel) {
  const std::vector<std::string> whole = Lines(Export(""));
  std::vector<std::string> joined{whole.front()};
  for (int n = 1; n <= kLabelCount; ++n) {
    const std::vector<std::string> part = Lines(Export("--effect " + std::to_string(n)));
    ASSERT_GE(part.size(), 2u) << "effect " << n;
    EXPECT_EQ(part.front(), whole.front()) << "the same header";
    for (std::size_t i = 1; i < part.size(); ++i) {
      ASSERT_EQ(LabelsOf(part[i]), std::to_string(n)) << "effect " << n << ": " << part[i].substr(0, 40);
    }
    joined.insert(joined.end(), part.begin() + 1, part.end());
  }
  EXPECT_EQ(joined, whole) << "the times stay the show's own";

  const std::string range = Export("--effect 12-13");
  std::string twelve = Export("--effect 12");
  const std::string thirteen = Export("--effect=13");
  EXPECT_EQ(range, twelve + thirteen.substr(thirteen.find('\n') + 1));
}

TEST(EffectExport, AGifPlaysTheSpanFromItsFirstPictureAndHoldsOnlyTheEnd) {
  struct Case {
    std::string effects;
    std::int64_t from, to;
    bool holds;
  };
  for (const Case& c : {Case{"7", SpanOfEffect(7).startMs, SpanOfEffect(7).endMs, false},
                        Case{"2-3", SpanOfEffect(2).startMs, SpanOfEffect(3).endMs, false},
                        Case{"19", SpanOfEffect(19).startMs, SpanOfEffect(19).endMs, true}}) {
    SCOPED_TRACE("--effect " + c.effects);
    const ReadGif g = Decode(Export("--format gif --effect " + c.effects + " -o -"));
    ASSERT_FALSE(g.pictures.empty());
    // The GIF shows a sample every 20 ms from the span's first moment: each
    // frame stands for as many samples as its delay holds.
    std::int64_t samples = 0;
    for (std::size_t i = 0; i < g.pictures.size(); ++i) {
      const bool hold = c.holds && i + 1 == g.pictures.size();
      ASSERT_TRUE(!hold || g.delays[i] >= 200) << "the final phrase for 2 s";
      for (int k = 0; k < (g.delays[i] - (hold ? 200 : 0)) / 2; ++k, ++samples) {
        const std::int64_t at = c.from + 20 * samples;
        ASSERT_EQ(g.pictures[i], Indexed(PictureAt(at))) << "frame " << i << " at " << at << " ms";
      }
    }
    const std::int64_t end = c.from + 20 * samples;  // where the samples stop
    if (c.holds) {
      EXPECT_EQ(g.pictures.back(), Indexed(PictureAt(c.to)));
      EXPECT_GT(end, c.to) << "sampled up to the last tick";
      EXPECT_LE(end, c.to + 20);
    } else {
      EXPECT_GE(end, c.to) << "the span is covered";
      EXPECT_LT(end - 20, c.to) << "and nothing at or after its end";
    }
  }
}

// The frames and durations of a generated C header, as (start, frame, ms).
struct HeaderFrame {
  std::int64_t t = 0;
  Frame frame{};
  std::int64_t ms = 0;
  friend bool operator==(const HeaderFrame&, const HeaderFrame&) = default;
};

std::vector<HeaderFrame> ReadHeader(const std::string& text) {
  EXPECT_NE(text.find("runline_frames[RUNLINE_FRAME_COUNT][96] = {"), std::string::npos);
  EXPECT_NE(text.find("runline_frame_ms[RUNLINE_FRAME_COUNT] = {"), std::string::npos);
  std::vector<HeaderFrame> frames;
  std::int64_t t = 0;
  for (const testing::CFrame& f : testing::ParseCHeader(text)) {
    frames.push_back({t, f.frame, f.ms});
    t += f.ms;
  }
  return frames;
}

TEST(EffectExport, ACHeaderStartsWithThePictureAtTheSpansStart) {
  for (const std::string effects : {"1", "7", "9-11", "18-19"}) {
    SCOPED_TRACE("--effect " + effects);
    const std::size_t dash = effects.find('-');
    const EffectSpan& first = SpanOfEffect(std::stoi(effects.substr(0, dash)));
    const EffectSpan& last =
        SpanOfEffect(std::stoi(dash == std::string::npos ? effects : effects.substr(dash + 1)));
    const bool toTheEnd = last.endMs == SpanOfEffect(kLabelCount).endMs;
    // The picture at the start, then each tick that changes it before the
    // span's end, each standing until the next or the end; at the show's
    // end the last one stays.
    std::vector<HeaderFrame> want{{0, PictureAt(first.startMs), 0}};
    for (const auto& tick : WholeShow().ticks) {
      if (tick.t <= first.startMs || tick.t >= last.endMs + (toTheEnd ? 1 : 0)) continue;
      if (tick.frame == want.back().frame) continue;
      want.back().ms = tick.t - first.startMs - want.back().t;
      want.push_back({tick.t - first.startMs, tick.frame, 0});
    }
    if (!toTheEnd) want.back().ms = last.endMs - first.startMs - want.back().t;
    const std::vector<HeaderFrame> got = ReadHeader(Export("--format c --effect " + effects));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "frame " << i;
  }
}

TEST(EffectExport, APngCountsItsMomentFromTheEffects) {
  for (const std::int64_t at : {0, 700}) {
    QImage img;
    const std::string png = Export("--format png --effect 15 --at " + std::to_string(at) + " -o -");
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size())));
    const Frame want = PictureAt(SpanOfEffect(15).startMs + at);
    std::vector<std::uint8_t> got;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) got.push_back((img.pixel(x, y) & 0xFFFFFF) != 0);
    }
    EXPECT_EQ(got, Indexed(want)) << "at " << at;
  }
}

}  // namespace
}  // namespace runline
