// runline-export --live onto a controller's pixel matrix: the sign placed by
// window, offset and scale on panels wired as real ones are, its light
// shaped, its channels laid on E1.31 and Art-Net universes from a start
// channel; each read back into the sign's columns by receivers written from
// the protocols' documents and compared with the exporter's trace where the
// matrix shows the sign. And what is refused before anything is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "support/command.h"
#include "support/led_receivers.h"

namespace {

namespace fs = std::filesystem;
using namespace runline::testing;

// As for the sign's own strip: within 0.1 s, on a machine busy with other work.
constexpr double kToleranceMs = 100;

// What the controller is told and how its pixels run.
struct MatrixCase {
  const char* scheme;  // ddp, e131 or artnet
  const char* query;   // the URL's, after the port
  const char* args;    // after --live URL --effect N
  MatrixWiring wiring;
  LitPixel lit = {};
  int first =
      -1;  // E1.31's first universe, Art-Net's first port-address, DDP's destination id; -1: the default
  ChannelMap channels = {};  // its bytes a pixel come from `lit`
  bool sync = false;         // Art-Net: an ArtSync after each picture
};

struct Decoded {
  std::vector<TimedPicture> pictures;  // as they came, the first at `start` ms
  std::vector<std::string> faults;
  std::size_t packets = 0;
  std::size_t syncs = 0;
};

// The pictures in the datagrams as `c`'s controller reads them.
Decoded Decode(const std::vector<CapturedDatagram>& got, const MatrixCase& c, const MatrixReader& read,
               double start) {
  ChannelMap channels = c.channels;
  channels.bytesPerPixel = static_cast<int>(c.lit.bytes.size());
  const std::string scheme = c.scheme;
  // Art-Net counts port-addresses from 0, E1.31 universes and DDP ids from 1.
  const int first = c.first >= 0 ? c.first : scheme == "artnet" ? 0 : 1;
  DdpDecoder ddp(read.Bytes(), first, c.lit.bytes.size() == 4);
  E131Decoder sacn(first, read.Bytes(), channels);
  ArtNetDecoder artnet(first, read.Bytes(), channels, c.sync);
  Decoded out;
  std::vector<DecodedPicture> pictures;
  if (scheme == "ddp") {
    pictures = ReadPictures(got, ddp, std::cref(read));
    out.faults = ddp.Faults();
    out.packets = ddp.Packets();
  } else if (scheme == "e131") {
    pictures = ReadPictures(got, sacn, std::cref(read));
    out.faults = sacn.Faults();
    out.packets = sacn.Packets();
  } else {
    pictures = ReadPictures(got, artnet, std::cref(read));
    out.faults = artnet.Faults();
    out.packets = artnet.Packets();
    out.syncs = artnet.Syncs();
  }
  for (const DecodedPicture& p : pictures) {
    if (!p.fault.empty()) out.faults.push_back(p.fault);
    out.pictures.push_back({start + p.picture.t, p.picture.frame});
  }
  return out;
}

std::string First(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.front(); }

std::vector<TimedPicture> Trace(const std::string& args) {
  return TraceChanges(RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args).out);
}

// The most LEDs any picture lights.
std::size_t MostLit(const std::vector<TimedPicture>& pictures) {
  std::size_t most = 0;
  for (const TimedPicture& p : pictures) {
    std::size_t n = 0;
    for (std::uint8_t column : p.frame) n += static_cast<std::size_t>(std::popcount(column));
    most = std::max(most, n);
  }
  return most;
}

// A picture that stands goes again 100 and 200 ms after it came, then every
// 800 ms: checked over the first 1.9 s of each one that stands that long
// (not the last, whose stand the end of the run cuts short; effect 11 has
// no tick that draws it again so soon). Empty when so.
std::string CheckRepeats(const std::vector<TimedPicture>& arrivals) {
  const double schedule[] = {0, 100, 200, 1000, 1800};
  for (std::size_t from = 0, to = 0; from < arrivals.size(); from = to) {
    while (to < arrivals.size() && arrivals[to].frame == arrivals[from].frame) ++to;
    if (to == arrivals.size() || arrivals[to].t - arrivals[from].t < 1900) continue;
    std::vector<double> after;
    for (std::size_t i = from; i < to && arrivals[i].t - arrivals[from].t < 1900; ++i)
      after.push_back(arrivals[i].t - arrivals[from].t);
    bool ok = after.size() == std::size(schedule);
    for (std::size_t i = 0; ok && i < after.size(); ++i) ok = std::abs(after[i] - schedule[i]) <= 60;
    if (!ok) {
      std::string times;
      for (double t : after) times += " " + std::to_string(static_cast<int>(t));
      return "the picture standing from " + std::to_string(static_cast<int>(arrivals[from].t)) +
             " ms came at +" + times + " ms";
    }
  }
  return "";
}

class MatrixLive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-matrix-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Command(const std::string& args) const {
    return "XDG_CONFIG_HOME=" + dir_.string() + " " + RUNLINE_EXPORT_BIN + " " + args;
  }

  // Every case at once, each to its own receiver, and each read back and
  // compared with the trace of `effect` where its matrix shows the sign.
  void PlayAndCompare(std::span<const MatrixCase> cases, const std::string& effect) {
    const std::vector<TimedPicture> trace = Trace("--effect " + effect);
    std::vector<std::unique_ptr<UdpCapture>> captures;
    std::vector<CommandResult> results(cases.size());
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      captures.push_back(std::make_unique<UdpCapture>());
      const std::string url = std::string("'") + cases[i].scheme +
                              "://127.0.0.1:" + std::to_string(captures.back()->Port()) + cases[i].query +
                              "'";
      const std::string command = Command("--live " + url + " --effect " + effect + " " + cases[i].args);
      const fs::path err = dir_ / ("stderr" + std::to_string(i) + ".txt");
      runs.emplace_back([&results, i, command, err] { results[i] = RunCommand(command, err); });
    }
    for (std::thread& t : runs) t.join();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const MatrixCase& c = cases[i];
      const std::string name = std::string(c.scheme) + c.query + " " + c.args;
      EXPECT_EQ(results[i].status, 0) << name << ": " << results[i].err;
      EXPECT_EQ(results[i].err, "") << name;
      const MatrixReader read(c.wiring, c.lit);
      const std::vector<TimedPicture> expected = Masked(trace, read.Visible());
      // A case the matrix shows nothing of, or nothing moving, would prove nothing.
      ASSERT_GT(expected.size(), 3u) << name;
      const Decoded got = Decode(captures[i]->Stop(), c, read, expected.front().t);
      EXPECT_TRUE(got.faults.empty()) << name << ": " << First(got.faults);
      EXPECT_EQ(ComparePictures(Changes(got.pictures), expected, kToleranceMs), "") << name;
      std::array<std::uint8_t, 96> whole;
      whole.fill(0x7F);
      if (read.Visible() == whole) {
        EXPECT_EQ(CheckRepeats(got.pictures), "") << name;
      }
      if (c.lit.maxCurrent > 0) {
        // Some picture must draw more than the limit, or the limit was not tried.
        const std::size_t pixels =
            MostLit(expected) * static_cast<std::size_t>(c.wiring.scale * c.wiring.scale);
        EXPECT_LT(LitBytes(c.lit, pixels), c.lit.bytes) << name << ": no picture passes the limit";
      }
    }
  }

  fs::path dir_;
};

// Common builds: one 32 x 8 panel wired up and down its columns, seen
// through each window; four 32 x 8 panels in a row; four 8 x 32 panels side
// by side; four 16 x 16 panels, the second row of them running back.
// Every placement worked out by hand from the matrix and the sign's 96 x 7.
const MatrixCase kGeometries[] = {
    {"ddp",
     "",
     "--matrix 32x8 --layout columns --serpentine",
     {.width = 32, .height = 8, .inPanel = {.columns = true, .serpentine = true}, .x = -32}},
    {"e131",
     "",
     "--matrix 32x8 --layout columns --serpentine --window left",
     {.width = 32, .height = 8, .inPanel = {.columns = true, .serpentine = true}}},
    {"artnet",
     "",
     "--matrix 32x8 --layout columns --serpentine --window right",
     {.width = 32, .height = 8, .inPanel = {.columns = true, .serpentine = true}, .x = -64}},
    // WS2812 panels take green first.
    {"ddp",
     "",
     "--matrix 128x8 --panel 32x8 --layout columns --serpentine --order GRB --color 102030",
     {.width = 128,
      .height = 8,
      .panelWidth = 32,
      .panelHeight = 8,
      .inPanel = {.columns = true, .serpentine = true},
      .x = 16},
     {.bytes = {0x20, 0x10, 0x30}}},
    {"e131",
     "?universe=2",
     "--matrix 32x32 --panel 8x32 --serpentine --origin bottom-left",
     {.width = 32,
      .height = 32,
      .panelWidth = 8,
      .panelHeight = 32,
      .inPanel = {.serpentine = true, .fromBottom = true},
      .x = -32,
      .y = 12},
     {},
     2},
    {"artnet",
     "",
     "--matrix 32x32 --panel 16x16 --panels serpentine --serpentine",
     {.width = 32,
      .height = 32,
      .panelWidth = 16,
      .panelHeight = 16,
      .panelSerpentine = true,
      .inPanel = {.serpentine = true},
      .x = -32,
      .y = 12}},
    // RGBW: white = min(FF, 80, 40) taken out of each colour.
    {"ddp",
     "?id=7",
     "--matrix 32x32 --panel 16x16 --panels serpentine --layout columns --origin top-right --rgbw --color "
     "FF8040",
     {.width = 32,
      .height = 32,
      .panelWidth = 16,
      .panelHeight = 16,
      .panelSerpentine = true,
      .inPanel = {.columns = true, .fromRight = true},
      .x = -32,
      .y = 12},
     {.bytes = {0xBF, 0x40, 0x00, 0x40}},
     7},
};

TEST_F(MatrixLive, EveryPanelLayoutPutsEachLedWhereTheWiringSays) { PlayAndCompare(kGeometries, "11"); }

// Scale 2 on a 64 x 32 through each window; LEDs cut by the matrix's edges
// at scale 3; odd sizes whose centre lies half a pixel off (floor, not
// truncation towards 0); the current limit counted over the matrix's pixels.
const MatrixCase kScaledAndClipped[] = {
    // 2 A at 20 mA a channel: pictures of more than 250 red pixels (63 LEDs) are dimmed.
    {"e131",
     "",
     "--matrix 64x32 --scale 2 --max-current 5000",
     {.width = 64, .height = 32, .x = -64, .y = 9, .scale = 2},
     {.maxCurrent = 5000}},
    // 255 * (128 / 255)^2.2 = 55.98
    {"artnet",
     "",
     "--matrix 64x32 --scale 2 --window right --gamma 2.2 --color 808080",
     {.width = 64, .height = 32, .x = -128, .y = 9, .scale = 2},
     {.bytes = {56, 56, 56}}},
    {"ddp",
     "",
     "--matrix 64x32 --scale 2 --window left --panel 32x16 --panels serpentine --layout columns --serpentine",
     {.width = 64,
      .height = 32,
      .panelWidth = 32,
      .panelHeight = 16,
      .panelSerpentine = true,
      .inPanel = {.columns = true, .serpentine = true},
      .y = 9,
      .scale = 2}},
    // LED 1 keeps two columns of its three, row 1 one row, row 5 two.
    {"ddp",
     "",
     "--matrix 50x12 --scale 3 --offset -4,-5 --origin bottom-right",
     {.width = 50,
      .height = 12,
      .inPanel = {.fromRight = true, .fromBottom = true},
      .x = -4,
      .y = -5,
      .scale = 3}},
    // (33 - 96) / 2 = -31.5 and (4 - 7) / 2 = -1.5: floored to -32 and -2.
    {"e131", "", "--matrix 33x4", {.width = 33, .height = 4, .x = -32, .y = -2}},
    {"artnet",
     "",
     "--matrix 40x10 --offset 20,6 --layout columns",
     {.width = 40, .height = 10, .inPanel = {.columns = true}, .x = 20, .y = 6}},
    // The sign's own 96 x 7; 3 A at 60 mA: more than 50 LEDs lit are dimmed.
    {"ddp", "", "--max-current 3000 --led-current 60", {}, {.maxCurrent = 3000, .ledCurrent = 60}},
};

TEST_F(MatrixLive, ScaleAndOffsetsClipTheSignAtTheMatrixEdges) { PlayAndCompare(kScaledAndClipped, "11"); }

// The sign's 672 pixels from a start channel: across universe boundaries
// with whole pixels (510) and split ones (512), zeros before the start, the
// Art-Net length padded to even, port-addresses past a Net and up to the
// last of 15 bits, and four bytes a pixel.
const MatrixCase kChannels[] = {
    // 37 pixels on channels 400-510, then 170, 170, 170 and 125.
    {"e131", "?universe=3", "--start-channel 400", {}, {}, 3, {.startChannel = 400}},
    // Channels 400-512, pixel 37 split after its green; then 512, 512, 512 and 367.
    {"e131",
     "",
     "--start-channel 400 --universe-size 512",
     {},
     {},
     -1,
     {.startChannel = 400, .universeSize = 512}},
    // One pixel in the first universe, on channels 508-510.
    {"e131", "", "--start-channel 508", {}, {}, -1, {.startChannel = 508}},
    // RGBW split across universes; W = min(FF, 0, 0) = 0.
    {"e131",
     "",
     "--rgbw --start-channel 2 --universe-size 512",
     {},
     {.bytes = {255, 0, 0, 0}},
     1,
     {.startChannel = 2, .universeSize = 512}},
    // 169 pixels on channels 3-509: 510 channels sent; port-address 256 is Net 1, SubUni 0.
    {"artnet", "?universe=255", "--start-channel 3", {}, {}, 255, {.startChannel = 3}},
    // Port-addresses 32763 to 32767; the last universe's 367 channels padded to 368.
    {"artnet",
     "?universe=32763",
     "--start-channel 400 --universe-size 512",
     {},
     {},
     32763,
     {.startChannel = 400, .universeSize = 512}},
    // Pixel 0 on channels 510-512, then on from channel 1.
    {"artnet",
     "",
     "--start-channel 510 --universe-size 512",
     {},
     {},
     -1,
     {.startChannel = 510, .universeSize = 512}},
    // Pixel 0's red on channel 512, its green and blue on channels 1-2 of the next.
    {"e131",
     "",
     "--start-channel 512 --universe-size 512",
     {},
     {},
     -1,
     {.startChannel = 512, .universeSize = 512}},
    {"artnet",
     "",
     "--start-channel 511 --universe-size 512 --rgbw",
     {},
     {.bytes = {255, 0, 0, 0}},
     -1,
     {.startChannel = 511, .universeSize = 512}},
    // 126 pixels on channels 5-508, then 127 a universe. Light in its order:
    // gamma 2 (40 C0 FF -> 16 145 255), white out (0 129 239 16), then B R G and W.
    {"artnet",
     "",
     "--start-channel 5 --rgbw --color 40C0FF --gamma 2 --order BRG",
     {},
     {.bytes = {239, 0, 129, 16}},
     -1,
     {.startChannel = 5}},
};

TEST_F(MatrixLive, ChannelsStartWhereToldAndCrossUniversesAsTheUniverseSizeSays) {
  PlayAndCompare(kChannels, "11");
}

// With sync=1 each picture's universes are followed by an ArtSync, which
// shows it; effect 9's 780 pictures wrap every universe's sequence.
TEST_F(MatrixLive, ArtSyncFollowsEveryPictureAndSequencesWrap) {
  const std::vector<TimedPicture> expected = Trace("--effect 9");
  UdpCapture capture;
  const CommandResult r = RunCommand(
      Command("--live 'artnet://127.0.0.1:" + std::to_string(capture.Port()) +
              "?universe=14&sync=1' --effect 9 --matrix 96x8 --panel 32x8 --layout columns --serpentine"),
      dir_ / "stderr.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const MatrixCase c{"artnet",
                     "",
                     "",
                     {.width = 96,
                      .height = 8,
                      .panelWidth = 32,
                      .panelHeight = 8,
                      .inPanel = {.columns = true, .serpentine = true}},
                     {},
                     14,
                     {},
                     true};
  const MatrixReader read(c.wiring, c.lit);
  const Decoded got = Decode(capture.Stop(), c, read, expected.front().t);
  EXPECT_TRUE(got.faults.empty()) << First(got.faults);
  EXPECT_EQ(ComparePictures(Changes(got.pictures), expected, kToleranceMs), "");
  EXPECT_EQ(got.syncs, got.pictures.size());
  // 768 pixels: five universes (port-addresses 14 to 18, past Sub-Net 0), each past 255 packets.
  EXPECT_GT(got.packets, 5u * 700);
}

TEST_F(MatrixLive, BadMatrixOrChannelsAreRefusedWithOneLineBeforeAnythingIsSent) {
  UdpCapture capture;
  const std::string port = std::to_string(capture.Port());
  const std::string ddp = "--live ddp://127.0.0.1:" + port, e131 = "--live e131://127.0.0.1:" + port,
                    artnet = "--live artnet://127.0.0.1:" + port;
  const std::pair<std::string, const char*> cases[] = {
      // Nothing of the sign on the matrix: just past each edge.
      {ddp + " --matrix 32x8 --offset 32,0", "no pixel on the matrix 32x8"},
      {ddp + " --matrix 32x8 --offset -96,0", "no pixel on the matrix"},
      {ddp + " --matrix 32x8 --offset 0,8", "no pixel on the matrix"},
      {ddp + " --matrix 32x8 --offset 0,-7", "no pixel on the matrix"},
      {ddp + " --matrix 64x32 --scale 2 --offset -192,4", "no pixel on the matrix"},
      // Panels that do not tile the matrix.
      {ddp + " --matrix 32x32 --panel 16x12", "--panel"},
      {ddp + " --matrix 32x32 --panel 64x16", "--panel"},
      // 16 million pixels: 94 118 universes.
      {e131 + " --matrix 4000x4000", "63999"},
      {artnet + " --matrix 4000x4000", "63999"},
      // A start channel with no room for one pixel.
      {e131 + " --start-channel 509", "--start-channel"},
      {artnet + " --start-channel 510", "--start-channel"},
      {artnet + " --rgbw --start-channel 508", "--start-channel"},
      {ddp + " --start-channel 5", "--start-channel"},
      {ddp + " --universe-size 512", "--universe-size"},
      {ddp + " --matrix 64x32 --offset 1,1 --window left", "--window"},
      {"--live 'ddp://127.0.0.1:" + port + "?id=0'", "id"},
      {"--live 'ddp://127.0.0.1:" + port + "?id=256'", "id"},
      {"--live 'artnet://127.0.0.1:" + port + "?universe=32768'", "universe"},
      // A broadcast address written as IPv4-mapped IPv6.
      {"--live 'artnet://[::ffff:127.255.255.255]:" + port + "'", "is a broadcast address"},
      // 768 pixels from the last port-address: four more would be needed.
      {"--live 'artnet://127.0.0.1:" + port + "?universe=32767' --rows 8", "32767 to 32771"},
      // Junk.
      {e131 + " --start-channel 0", "--start-channel"},
      {e131 + " --start-channel 513", "--start-channel"},
      {e131 + " --universe-size 511", "--universe-size"},
      {ddp + " --matrix 32", "--matrix"},
      {ddp + " --matrix 0x8", "--matrix"},
      {ddp + " --matrix 32x8x2", "--matrix"},
      {ddp + " --panel 16", "--panel"},
      {ddp + " --panels zigzag", "--panels"},
      {ddp + " --offset 3", "--offset"},
      {ddp + " --offset a,b", "--offset"},
      {ddp + " --window middle", "--window"},
      {ddp + " --scale 0", "--scale"},
      {ddp + " --gamma abc", "--gamma"},
      {ddp + " --gamma -1", "--gamma"},
      {ddp + " --order RGBW", "--order"},
      {ddp + " --order RRB", "--order"},
      {ddp + " --max-current -5", "--max-current"},
      {ddp + " --max-current 1000 --led-current x", "--led-current"},
  };
  for (const auto& [args, why] : cases) {
    const CommandResult r = RunCommand(Command(args + " --effect 11"), dir_ / "stderr.txt");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << args << ": " << r.err;
  }
  EXPECT_EQ(capture.Stop().size(), 0u);
}

}  // namespace
