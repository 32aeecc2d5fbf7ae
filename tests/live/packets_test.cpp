// The live output's pieces: URLs, the strip layout, both protocols' packets
// as the receivers written from the documents read them, and the CID.
#include "live/packets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "cli/live_options.h"
#include "cli/options.h"
#include "live/artnet.h"
#include "live/cid.h"
#include "live/ddp.h"
#include "live/e131.h"
#include "live/layout.h"
#include "live/output.h"
#include "live/protocols.h"
#include "live/repeats.h"
#include "live/serial.h"
#include "live/serial_frame.h"
#include "live/url.h"
#include "support/led_receivers.h"
#include "support/serial_receiver.h"

namespace {

namespace fs = std::filesystem;
using namespace runline::live;
using runline::Frame;
using runline::testing::DdpDecoder;
using runline::testing::E131Decoder;
using runline::testing::PixelsToFrame;
using runline::testing::StripWiring;
using runline::testing::WalkStrip;

// The message of the error f raises: a LiveError, or a UsageError of the options.
std::string ErrorOf(const std::function<void()>& f) {
  // Any exception derived from std::runtime_error gives back its message; anything else thrown is
  // not caught and fails the test. The text "(no error)", returned when f finishes, is what the
  // tests compare against when they require that nothing is refused.
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

// --- URLs

TEST(LiveUrl, ReadsBothFormsWithTheirDefaults) {
  // What each URL must read as. An empty interface stands for none given, since the check below
  // reads the optional with value_or("").
  struct Case {
    const char* url;
    const ProtocolEntry* protocol;
    const char* host;
    int port;
    bool multicast;
    int universe;
    const char* interface;
  };
  const Case cases[] = {
      {"ddp://10.0.0.5", ProtocolNamed("ddp"), "10.0.0.5", 4048, false, 1, ""},
      {"ddp://matrix.local:4049", ProtocolNamed("ddp"), "matrix.local", 4049, false, 1, ""},
      {"DDP://[::1]:7/", ProtocolNamed("ddp"), "::1", 7, false, 1, ""},
      {"e131://10.0.0.5", ProtocolNamed("e131"), "10.0.0.5", 5568, false, 1, ""},
      {"e131://10.0.0.5:6000?universe=63996", ProtocolNamed("e131"), "10.0.0.5", 6000, false, 63996, ""},
      {"e131://multicast", ProtocolNamed("e131"), "multicast", 5568, true, 1, ""},
      {"e131://MultiCast:5600?universe=9&interface=127.0.0.1", ProtocolNamed("e131"), "multicast", 5600, true,
       9, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    const LiveTarget t = ParseLiveUrl(c.url);
    EXPECT_EQ(t.protocol, c.protocol) << c.url;
    EXPECT_EQ(t.host, c.host) << c.url;
    EXPECT_EQ(t.port, c.port) << c.url;
    // The E1.31 options are read for every case, the DDP ones included; for those the multicast
    // flag and first universe must be E1.31's defaults, false and 1.
    const E131Options& e131 = OptionsOf<E131Options>(t);
    EXPECT_EQ(e131.multicast, c.multicast) << c.url;
    EXPECT_EQ(e131.firstUniverse, c.universe) << c.url;
    EXPECT_EQ(e131.interface.value_or(""), c.interface) << c.url;
  }
  // Describe writes the port even when the URL left it to the default, keeps an IPv6 host in
  // brackets, and writes the multicast keyword in lower case whatever case was given.
  EXPECT_EQ(ParseLiveUrl("ddp://[::1]").Describe(), "ddp://[::1]:4048");
  EXPECT_EQ(ParseLiveUrl("e131://MULTICAST").Describe(), "e131://multicast:5568");
}

TEST(LiveUrl, EachProtocolReadsItsOwnOptions) {
  EXPECT_EQ(OptionsOf<DdpOptions>(ParseLiveUrl("ddp://10.0.0.5")).id, 1);
  EXPECT_EQ(OptionsOf<DdpOptions>(ParseLiveUrl("ddp://10.0.0.5?id=255")).id, 255);
  const LiveTarget node = ParseLiveUrl("artnet://10.0.0.5");
  EXPECT_EQ(OptionsOf<ArtNetOptions>(node).firstPortAddress, 0);
  EXPECT_FALSE(OptionsOf<ArtNetOptions>(node).sync);
  const LiveTarget synced = ParseLiveUrl("artnet://10.0.0.5?sync=1&universe=32767");
  EXPECT_EQ(OptionsOf<ArtNetOptions>(synced).firstPortAddress, 32767);
  EXPECT_TRUE(OptionsOf<ArtNetOptions>(synced).sync);
  // Read as every whole number is: "00" is port-address 0.
  EXPECT_EQ(OptionsOf<ArtNetOptions>(ParseLiveUrl("artnet://10.0.0.5?universe=00")).firstPortAddress, 0);
  // One protocol's options are not another's: the E1.31 universe of an
  // Art-Net target is E1.31's default, not its port-address.
  EXPECT_EQ(OptionsOf<E131Options>(synced).firstUniverse, 1);
  // A target made by hand, without a query read, has the defaults.
  EXPECT_EQ(OptionsOf<SerialOptions>(LiveTarget{}).baud, 115200);
}

// Every protocol's query is checked alike before the protocol reads it:
// the same words for an unknown key and for one given twice, the first
// fault in the order written.
TEST(LiveUrl, UnknownAndRepeatedKeysAreRefusedAlikeForEveryProtocol) {
  // Each message is the whole text: the URL in quotes, then the fault. In the last two cases the
  // same two faults come in either order, and the one written first is the one reported.
  const std::pair<const char*, const char*> cases[] = {
      {"ddp://h?id=1&id=2", "'ddp://h?id=1&id=2': id= is given twice"},
      {"e131://h?universe=1&universe=1", "'e131://h?universe=1&universe=1': universe= is given twice"},
      {"artnet://h?universe=1&universe=1", "'artnet://h?universe=1&universe=1': universe= is given twice"},
      {"serial:///d?baud=9600&baud", "'serial:///d?baud=9600&baud': baud= is given twice"},
      {"ddp://h?ID=1", "'ddp://h?ID=1': unknown option 'ID=1' (id=N)"},
      {"artnet://h?port=1", "'artnet://h?port=1': unknown option 'port=1' (universe=N, sync=1)"},
      {"e131://h?x", "'e131://h?x': unknown option 'x' (universe=N, and interface=ADDR for multicast)"},
      {"ddp://h?id=0&x=1", "'ddp://h?id=0&x=1': id '0' is not a destination id from 1 to 255"},
      {"ddp://h?x=1&id=0", "'ddp://h?x=1&id=0': unknown option 'x=1' (id=N)"},
  };
  for (const auto& [url, message] : cases) {
    const char* text = url;  // Clang 14 cannot capture a structured binding
    // Equality, not a substring: the wording must be identical across protocols.
    EXPECT_EQ(ErrorOf([text] { ParseLiveUrl(text); }), message);
  }
}

// The rule of repeats on two clocks, the page's milliseconds and a time
// point: 100 and 200 ms after a picture came, then every 800 ms; a new
// picture starts over.
TEST(RepeatSchedule, RepeatsAStandingPictureThenKeepsItAliveOnAnyClock) {
  RepeatSchedule<double> ms;
  EXPECT_FALSE(ms.Due()) << "nothing to repeat before the first picture";
  ms.Sent(50);
  std::vector<double> due;
  for (int i = 0; i < 5; ++i) {
    due.push_back(*ms.Due());
    ms.Repeated(due.back() + 3);  // sent a little late: the next counts from when it went
  }
  // Traced: sent at 50, so the first repeat is due at 150; it goes at 153, so the next is 100
  // later, 253; that goes at 256, and from then on each is 800 after the last one sent: 1056, then
  // 1859, then 2662.
  EXPECT_EQ(due, (std::vector<double>{150, 253, 1056, 1859, 2662}));
  // A new picture discards the repeats still pending, so the next is due 100 ms after 3000.
  ms.Sent(3000);
  EXPECT_EQ(*ms.Due(), 3100);

  using Clock = std::chrono::steady_clock;
  // The same rule on a steady_clock time point: after the picture and its two quick repeats at
  // +100 and +200, the keep-alive is due 800 ms after the second, at +1000.
  RepeatSchedule<Clock::time_point> points;
  const Clock::time_point t0{};
  points.Sent(t0);
  points.Repeated(t0 + std::chrono::milliseconds(100));
  points.Repeated(t0 + std::chrono::milliseconds(200));
  EXPECT_EQ(*points.Due(), t0 + std::chrono::milliseconds(1000));
}

TEST(LiveUrl, ASerialPortIsAPathWithItsSpeed) {
  const LiveTarget port = ParseLiveUrl("serial:///dev/ttyACM0");
  EXPECT_EQ(port.protocol, ProtocolNamed("serial"));
  EXPECT_EQ(port.device, "/dev/ttyACM0");
  EXPECT_EQ(OptionsOf<SerialOptions>(port).baud, 115200);
  EXPECT_EQ(port.Describe(), "'serial:///dev/ttyACM0'");  // a person's path, quoted
  EXPECT_EQ(OptionsOf<SerialOptions>(ParseLiveUrl("SERIAL:///tmp/a b/tty?baud=57600")).baud, 57600);
  // Any whole rate: the port says at its opening whether it can make it.
  EXPECT_EQ(OptionsOf<SerialOptions>(ParseLiveUrl("serial:///tmp/tty?baud=250000")).baud, 250000);
  EXPECT_EQ(OptionsOf<SerialOptions>(ParseLiveUrl("serial:///tmp/tty?baud=74880")).baud, 74880);
  // The path is kept as written after the scheme's slashes, its space included, and the query is
  // taken off it.
  EXPECT_EQ(ParseLiveUrl("SERIAL:///tmp/a b/tty?baud=57600").device, "/tmp/a b/tty");
}

// Both protocols that cut the sign into universes plan it alike and refuse
// alike, each in its own numbers, before anything is sent.
TEST(LiveUrl, ASignPastTheLastUniverseIsRefusedInTheProtocolsNumbers) {
  // The default sign is 672 pixels of 3 bytes, 2016 channels, which at 510 to a universe needs
  // four. Each case starts close enough to its protocol's last number that the fourth universe
  // falls past it, and the message gives the range in that protocol's own numbering.
  const std::pair<const char*, const char*> cases[] = {
      {"e131://127.0.0.1?universe=63999",
       "e131://127.0.0.1:5568: the sign takes 4 universes, 63999 to 64002, past the last one, 63999"},
      {"e131://MultiCast?universe=63997",
       "e131://multicast:5568: the sign takes 4 universes, 63997 to 64000, past the last one, 63999"},
      {"artnet://127.0.0.1?universe=32767",
       "artnet://127.0.0.1:6454: the sign takes 4 universes, port-addresses 32767 to 32770, past the last "
       "one, 32767"},
  };
  for (const auto& [url, message] : cases) {
    // Everything but the target is left at its defaults, so the sign is the plain 96 x 7 strip.
    LiveSettings settings;
    settings.target = ParseLiveUrl(url);
    // The refusal comes from building the output; the warning string only receives what the
    // constructor reports and is not checked here.
    EXPECT_EQ(ErrorOf([&settings] {
                std::string warning;
                LiveOutput output(settings, warning);
              }),
              message);
  }
}

TEST(LiveUrl, RefusesWhatDoesNotParseWithOneLineSayingWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.0.0.5", "not a URL"},
      {"sacn://10.0.0.5", "unknown scheme 'sacn'"},
      {"ddp://", "host is missing"},
      {"ddp://:4048", "host is missing"},
      {"ddp://10.0.0.5:0", "not a port"},
      {"ddp://10.0.0.5:65536", "not a port"},
      {"ddp://10.0.0.5:", "not a port"},
      {"ddp://10.0.0.5:x1", "not a port"},
      {"ddp://bad host", "not a host name"},
      {"ddp://[::1", "no closing"},
      {"ddp://[::1]x", "after the address"},
      {"ddp://10.0.0.5?universe=2", "unknown option 'universe=2' (id=N)"},
      {"ddp://10.0.0.5?id=0", "not a destination id from 1 to 255"},
      {"ddp://10.0.0.5?id=256", "not a destination id from 1 to 255"},
      {"artnet://10.0.0.5?universe=32768", "not a port-address from 0 to 32767"},
      {"artnet://10.0.0.5?universe=-1", "not a port-address"},
      {"artnet://10.0.0.5?sync=yes", "not 0 or 1"},
      {"artnet://10.0.0.5?sync=1&sync=1", "given twice"},
      {"e131://10.0.0.5?universe=0", "not a universe from 1 to 63999"},
      {"e131://10.0.0.5?universe=64000", "not a universe"},
      {"e131://10.0.0.5?universe=", "not a universe"},
      {"e131://10.0.0.5?universe=1&universe=2", "given twice"},
      {"e131://10.0.0.5?priority=50", "unknown option 'priority=50'"},
      {"e131://10.0.0.5?", "nothing after"},
      {"e131://10.0.0.5?interface=127.0.0.1", "multicast only"},
      {"e131://multicast?interface=", "not the IPv4 address"},
      {"ddp://host/\n", "not a host name"},
      {"serial://dev/ttyACM0", "must start with '/'"},
      {"serial:///dev/ttyACM0?baud=250", "baud '250' is not a whole rate from 300 to 4000000"},
      {"serial:///dev/ttyACM0?baud=4000001", "baud '4000001' is not a whole rate from 300 to 4000000"},
      {"serial:///dev/ttyACM0?baud=+9600", "baud '+9600' is not a whole rate"},
      {"serial:///dev/ttyACM0?speed=9600", "unknown option 'speed=9600' (baud=N)"},
      {"serial:///dev/ttyACM0?baud=9600&baud=9600", "given twice"},
  };
  for (const auto& [url, why] : cases) {
    const char* text = url;  // Clang 14 cannot capture a structured binding
    const std::string error = ErrorOf([text] { ParseLiveUrl(text); });
    // Only a fragment of each message is required, so the wording around it may change, but every
    // message must stay on one line.
    EXPECT_NE(error.find(why), std::string::npos) << url << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// --- Serial frames

TEST(SerialFrame, TheTestsDecoderReadsThePictureBackAndTheChecksumIsMcrf4xx) {
  // The nine ASCII digits are the usual input for checking a CRC; the expected value pins the
  // variant named in the test.
  const std::string check = "123456789";
  EXPECT_EQ(SerialCrc(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0x6F91);
  Frame frame{};
  // Multiplying by 37 modulo 128 gives neighbouring columns different 7-bit values.
  for (std::size_t c = 0; c < frame.size(); ++c) frame[c] = static_cast<std::uint8_t>(c * 37 % 128);
  frame[5] = 0xA5;  // a marker's bytes among the columns, and an 8th row, which the sign has not
  frame[6] = 0x5A;
  const SerialFrameBytes bytes = SerialFrame(frame);
  // An encoded picture must be exactly 101 bytes.
  ASSERT_EQ(bytes.size(), 101u);
  // Twice, with a stray byte before each, as a board joining mid-stream sees it.
  std::vector<std::uint8_t> stream{0xA5};
  // The stream is a stray 0xA5, the picture, a stray 0x00 and the picture again, all handed to the
  // decoder as one chunk.
  stream.insert(stream.end(), bytes.begin(), bytes.end());
  stream.push_back(0x00);
  stream.insert(stream.end(), bytes.begin(), bytes.end());
  runline::testing::SerialDecoder decoder;
  const auto now = std::chrono::steady_clock::now();
  const std::vector<runline::testing::TimedPicture> got = decoder.Take({{now, stream}}, now);
  ASSERT_EQ(got.size(), 2u);
  Frame seen = frame;
  // Column 5 held 0xA5, whose top bit is the 8th row the sign lacks, so the decoded picture must
  // have it cleared; 0x5A has no top bit and stays.
  seen[5] &= 0x7F;
  EXPECT_EQ(got[0].frame, seen);
  EXPECT_EQ(got[1].frame, seen);
  // Exactly the two stray bytes are passed over while the decoder looks for the start of a
  // picture.
  EXPECT_EQ(decoder.SkippedBytes(), 2u);
}

// --- The layout

// The layout that the options give a controller, as runline --send reads them.
PixelLayout LayoutFrom(std::vector<std::string> args) {
  // The options are read as those of a --send command to a DDP target, and only the layout they
  // give is kept.
  args.insert(args.begin(), {"--send", "ddp://127.0.0.1"});
  return runline::ParseWindowArgs(args).layout;
}

// The numbers of a few LEDs, worked out by hand from the README's pictures:
// the corners and the neighbours of the top-left one.
struct Numbering {
  // The strip numbers of the LEDs at (0,0), (1,0), (0,1), (95,0), (0,6) and (95,6), in that order.
  std::vector<std::string> args;
  std::size_t topLeft, rightOfIt, belowIt, topRight, bottomLeft, bottomRight;
};

// Worked from the rules: rows count x + 96y, so (0,1) is 96 and (95,6) is 671; serpentine runs row
// 1 back, so (0,1) is 96 + 95 = 191; columns count 7x + y, so (1,0) is 7 and (95,0) is 665. With 8
// rows from the bottom left, the dark 8th row comes first, so (0,0) is 7 x 96 = 672.
const Numbering kNumberings[] = {
    {{}, 0, 1, 96, 95, 576, 671},
    {{"--serpentine"}, 0, 1, 191, 95, 576, 671},
    {{"--origin", "top-right"}, 95, 94, 191, 0, 671, 576},
    {{"--origin", "bottom-left"}, 576, 577, 480, 671, 0, 95},
    {{"--origin", "bottom-right", "--serpentine"}, 671, 670, 480, 576, 95, 0},
    {{"--layout", "columns"}, 0, 7, 1, 665, 6, 671},
    {{"--layout", "columns", "--serpentine"}, 0, 13, 1, 671, 6, 665},
    {{"--layout=columns", "--origin=top-right", "--serpentine"}, 671, 658, 670, 0, 665, 6},
    {{"--layout", "columns", "--origin", "bottom-left"}, 6, 13, 5, 671, 0, 665},
    {{"--rows", "8"}, 0, 1, 96, 95, 576, 671},
    {{"--rows", "8", "--origin", "bottom-left"}, 672, 673, 576, 767, 96, 191},
    {{"--rows", "8", "--layout", "columns", "--serpentine"}, 0, 15, 1, 767, 6, 761},
};

TEST(LiveLayout, NumbersTheLedsAsWired) {
  for (const Numbering& n : kNumberings) {
    const PixelLayout l = LayoutFrom(n.args);
    const std::string name = ::testing::PrintToString(n.args);
    // Each check is named by the arguments, so a failure shows which wiring went wrong.
    EXPECT_EQ(l.IndexOf(0, 0), n.topLeft) << name;
    EXPECT_EQ(l.IndexOf(1, 0), n.rightOfIt) << name;
    EXPECT_EQ(l.IndexOf(0, 1), n.belowIt) << name;
    EXPECT_EQ(l.IndexOf(95, 0), n.topRight) << name;
    EXPECT_EQ(l.IndexOf(0, 6), n.bottomLeft) << name;
    EXPECT_EQ(l.IndexOf(95, 6), n.bottomRight) << name;
  }
}

// Every LED of every layout has the number a walk along the strip gives it.
TEST(LiveLayout, AgreesWithAWalkAlongTheStripEverywhere) {
  for (int rows : {7, 8}) {
    for (int mask = 0; mask < 16; ++mask) {
      // The four bits of mask give every combination of StripWiring's four flags, and each layout
      // below is built from the same flags to match.
      StripWiring w{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0, rows};
      PixelLayout l;
      l.runs = w.columns ? Runs::kColumns : Runs::kRows;
      l.serpentine = w.serpentine;
      l.origin = w.fromBottom ? (w.fromRight ? Corner::kBottomRight : Corner::kBottomLeft)
                              : (w.fromRight ? Corner::kTopRight : Corner::kTopLeft);
      l.rows = rows;
      const auto walk = WalkStrip(w);
      // The walk must visit as many LEDs as the layout counts, or the comparison below would leave
      // some unchecked.
      ASSERT_EQ(walk.size(), l.PixelCount());
      for (std::size_t k = 0; k < walk.size(); ++k) {
        // ASSERT stops at the first wrong LED rather than reporting hundreds of them.
        ASSERT_EQ(l.IndexOf(walk[k][0], walk[k][1]), k) << "rows " << rows << " mask " << mask;
      }
    }
  }
}

TEST(LiveLayout, RefusesBadValues) {
  // Each case is a fragment that the error message for those arguments must contain.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--layout", "diagonal"}, "not rows or columns"},
      {{"--layout"}, "a value is missing"},
      {{"--origin", "middle"}, "not top-left"},
      {{"--rows", "9"}, "not 7 or 8"},
      {{"--rows", "7.0"}, "not 7 or 8"},
      {{"--color", "red"}, "not a colour RRGGBB"},
      {{"--color", "FF00000"}, "not a colour"},
      {{"--color", "GG0000"}, "not a colour"},
      {{"--brightness", "101"}, "0 to 100"},
      {{"--brightness", "-1"}, "0 to 100"},
      {{"--serpentine=yes"}, "takes no value"},
      {{"--matrix", "64"}, "not a size WxH"},
      {{"--matrix", "0x8"}, "not a size WxH"},
      {{"--matrix", "65536x1"}, "not a size WxH"},
      {{"--panel", "8x"}, "not a size WxH"},
      {{"--panels", "columns"}, "not serpentine or rows"},
      {{"--offset", "3"}, "not X,Y"},
      {{"--offset", "1,2", "--window", "left"}, "give --offset or --window, not both"},
      {{"--window", "middle"}, "not left, centre or right"},
      {{"--scale", "0"}, "from 1 to 16"},
      {{"--scale", "17"}, "from 1 to 16"},
      {{"--order", "RGG"}, "not RGB, RBG, GRB, GBR, BRG or BGR"},
      {{"--order", "RGBW"}, "not RGB"},
      {{"--gamma", "0"}, "from 0.1 to 10"},
      {{"--gamma", "2,2"}, "from 0.1 to 10"},
      {{"--max-current", "0"}, "from 1 to"},
      {{"--led-current", "x"}, "from 1 to 1000"},
      {{"--start-channel", "513"}, "from 1 to 512"},
      {{"--universe-size", "511"}, "not 510 or 512"},
      {{"--rgbw=1"}, "takes no value"},
  };
  for (const auto& [args, why] : cases) {
    // A named reference to the bound vector, so the lambda can capture it where a structured
    // binding cannot be captured.
    const std::vector<std::string>& given = args;
    const std::string error = ErrorOf([&given] { LayoutFrom(given); });
    EXPECT_NE(error.find(why), std::string::npos) << ::testing::PrintToString(args) << ": " << error;
  }
}

TEST(LiveLayout, RefusesAMatrixThatCannotShowTheSign) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--matrix", "32x32", "--panel", "16x12"}, "--panel 16x12 does not tile the matrix 32x32"},
      {{"--matrix", "32x8", "--panel", "64x8"}, "does not tile"},
      {{"--matrix", "64x32", "--offset", "64,0"}, "has no pixel on the matrix 64x32"},
      {{"--matrix", "64x32", "--offset", "-96,0"}, "has no pixel"},
      {{"--matrix", "64x32", "--scale", "4", "--offset", "0,-28"}, "has no pixel"},
      {{"--matrix", "65535x65535"}, "more than 63999 universes' worth"},
      {{"--start-channel", "509"}, "--start-channel 509 leaves no room for a pixel of 3 channels"},
      {{"--start-channel", "508", "--rgbw"}, "of 4 channels in a universe of 510"},
  };
  for (const auto& [args, why] : cases) {
    const std::vector<std::string>& given = args;
    // Check runs after the options are parsed, so a refusal from either step counts.
    const std::string error = ErrorOf([&given] { LayoutFrom(given).Check(); });
    EXPECT_NE(error.find(why), std::string::npos) << ::testing::PrintToString(args) << ": " << error;
  }
  // With 512 the channels run on: a pixel may start on the universe's last channel.
  for (const char* start : {"510", "511", "512"}) {
    EXPECT_EQ(ErrorOf([start] {
                LayoutFrom({"--start-channel", start, "--universe-size", "512", "--rgbw"}).Check();
              }),
              "(no error)")
        << start;
  }
  // 2016 bytes from channel 512: the first universe holds one byte, pixel 0's red, on channel 512,
  // and the rest run on from channel 1, as 512, 512, 512 and 479, five slices in all.
  const std::vector<UniverseSlice> split = PlanUniverses(96 * 7 * 3, 3, 512, 512);
  ASSERT_EQ(split.size(), 5u);
  EXPECT_EQ(split[0].count, 1u);
  EXPECT_EQ(split[0].firstChannel, 512u);
  EXPECT_EQ(split[1].from, 1u);
  EXPECT_EQ(split[1].firstChannel, 1u);
  // A picture more than a gigabit network carries in 5 ms is told of once,
  // before the show; the sign at scale 16 on a matrix its own size is not.
  EXPECT_EQ(LayoutFrom({"--matrix", "1536x112", "--scale", "16"}).PaceWarning(), std::nullopt);
  // 1536 x 112 is the sign's 96 x 7 at scale 16: 516096 bytes, under the 625000 that 1 Gbit/s
  // carries in 5 ms (10^9 / 8 x 0.005). 3000 x 3000 x 3 is 27000000, far past it.
  const std::optional<std::string> pace =
      LayoutFrom({"--matrix", "3000x3000", "--scale", "16"}).PaceWarning();
  ASSERT_TRUE(pace);
  EXPECT_EQ(
      *pace,
      "the matrix 3000x3000 is 27000000 bytes a picture, more than the 625000 that 1 Gbit/s carries in the "
      "5 ms the show's quickest pictures stand: the show will fall behind its time");
  // At offset -95,-6 the sign's bottom-right LED lands on the matrix's pixel (0,0); one visible
  // pixel is enough.
  EXPECT_EQ(ErrorOf([] { LayoutFrom({"--matrix", "16x16", "--offset", "-95,-6"}).Check(); }), "(no error)");
}

TEST(LiveLayout, PanelsChainInRowsAndTheSignSitsByItsWindow) {
  const PixelLayout panels = LayoutFrom({"--matrix", "32x32", "--panel", "16x16", "--panels", "serpentine",
                                         "--layout", "columns", "--serpentine"});
  struct Case {
    int x, y;
    std::size_t index;
  };
  // Panels 0 1 on top, then 3 2 (run back); inside each, columns from the top left, every other one up.
  for (const Case& c :
       {Case{0, 0, 0}, Case{0, 15, 15}, Case{1, 15, 16}, Case{1, 0, 31}, Case{16, 0, 256}, Case{16, 16, 512},
        Case{31, 31, 512 + 240}, Case{0, 16, 768}, Case{15, 31, 768 + 240}}) {
    // Traced: column 0 runs down, so (0,15) is 15; column 1 runs up, so its bottom (1,15) is 16
    // and its top 31. (16,16) is the first LED of the third panel, 512, because the second row of
    // panels runs back; there (31,31) is local (15,15), in column 15, which runs up, so 15 x 16 =
    // 240 on.
    EXPECT_EQ(panels.IndexOf(c.x, c.y), c.index) << c.x << "," << c.y;
  }
  struct Placed {
    std::vector<std::string> args;
    std::array<int, 2> offset;
  };
  for (const Placed& p :
       {Placed{{}, {0, 0}}, Placed{{"--rows", "8"}, {0, 0}}, Placed{{"--matrix", "32x8"}, {-32, 0}},
        Placed{{"--matrix", "32x8", "--window", "left"}, {0, 0}},
        Placed{{"--matrix", "32x8", "--window", "right"}, {-64, 0}},
        Placed{{"--matrix", "64x32", "--scale", "2"}, {-64, 9}},
        Placed{{"--matrix", "128x16", "--window", "centre"}, {16, 4}},
        Placed{{"--matrix", "128x16", "--offset", "-3,-2"}, {-3, -2}}}) {
    // Offsets centre the sign by floor((matrix - sign) / 2): 32x8 gives -32,0; 64x32 at scale 2
    // centres a 192 x 14 sign, giving -64,9; 128x16 gives 16 and floor(4.5) = 4. The left window
    // puts the sign's left edge on the matrix's, the right one its right edge.
    EXPECT_EQ(LayoutFrom(p.args).Offset(), p.offset) << ::testing::PrintToString(p.args);
  }
}

// The bytes of the pixels a renderer lit, in strip order: their count and the first one's.
TEST(LiveLight, OrderRgbwGammaAndTheCurrentLimit) {
  using Bytes = std::array<std::uint8_t, 4>;
  // FF8010 in GRB order sends green 0x80 = 128 first, then red 255, then blue 16; the fourth byte
  // stays 0 without RGBW.
  EXPECT_EQ(LayoutFrom({"--color", "FF8010", "--order", "GRB"}).LitBytes(1), (Bytes{128, 255, 16, 0}));
  EXPECT_EQ(LayoutFrom({"--color", "FF8010", "--order", "BGR"}).LitBytes(1), (Bytes{16, 128, 255, 0}));
  // White is the smallest of the three, 0x80 = 128, taken out of each: 255 - 128 = 127, 192 - 128
  // = 64, 128 - 128 = 0; the white byte comes last.
  EXPECT_EQ(LayoutFrom({"--color", "FFC080", "--rgbw"}).LitBytes(1), (Bytes{127, 64, 0, 128}));
  EXPECT_EQ(LayoutFrom({"--color", "FFC080", "--rgbw", "--order", "BRG"}).LitBytes(1),
            (Bytes{0, 127, 64, 128}));
  // 50 % of 255 is 128; 255 x (128/255)^2.2 = 55.8.
  EXPECT_EQ(LayoutFrom({"--brightness", "50", "--gamma", "2.2"}).LitBytes(1), (Bytes{56, 0, 0, 0}));
  EXPECT_EQ(LayoutFrom({"--gamma", "2.2"}).LitBytes(1), (Bytes{255, 0, 0, 0})) << "full stays full";

  // 100 red pixels at full draw 100 x 20 mA: dimmed to 500 mA, to 63/255 of
  // full (494 mA); 10 draw 200 mA and keep their colour.
  const PixelLayout limited = LayoutFrom({"--max-current", "500"});
  // 100 pixels x 20 mA = 2000 mA against a 500 mA limit: 255 x 500 / 2000 = 63.75, which becomes
  // 63.
  EXPECT_EQ(limited.LitBytes(100), (Bytes{63, 0, 0, 0}));
  EXPECT_EQ(limited.LitBytes(10), (Bytes{255, 0, 0, 0}));
  // At 5 mA a channel the same 100 pixels draw exactly 500 mA, which is not more than the limit,
  // so they keep full red.
  EXPECT_EQ(LayoutFrom({"--max-current", "500", "--led-current", "5"}).LitBytes(100), (Bytes{255, 0, 0, 0}));
  const PixelLayout white = LayoutFrom({"--color", "FFFFFF", "--rgbw", "--max-current", "1000"});
  EXPECT_EQ(white.LitBytes(100), (Bytes{0, 0, 0, 127}));  // one channel of 100 x 20 mA, halved

  // The renderer counts the pixels a picture lights, scaled LEDs included.
  PixelRenderer renderer(LayoutFrom({"--matrix", "192x14", "--scale", "2", "--max-current", "400"}));
  Frame frame{};
  for (std::size_t x = 0; x < 5; ++x) frame[x] = 0x7F;  // 35 LEDs, 140 pixels: 2800 mA at full
  const auto bytes = renderer.Render(frame);
  // 192 x 14 is the sign at scale 2 exactly, three bytes to each pixel.
  ASSERT_EQ(bytes.size(), 192u * 14 * 3);
  std::size_t lit = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    if (bytes[i]) {
      ++lit;
      EXPECT_EQ(bytes[i], 36);  // 255 x 400 / 2800
    }
  }
  EXPECT_EQ(lit, 140u);
}

TEST(LiveChannels, PixelsFillUniversesWholeOrRunOnAt512) {
  auto slices = [](std::size_t bytes, int cpp, int start, int size) {
    std::vector<std::array<std::size_t, 3>> out;
    for (const UniverseSlice& s : PlanUniverses(bytes, cpp, start, size))
      out.push_back({s.from, s.count, s.firstChannel});
    return out;
  };
  using V = std::vector<std::array<std::size_t, 3>>;
  // 2016 bytes in universes of 510 that hold whole pixels: 510, 510, 510 and 486.
  EXPECT_EQ(slices(672 * 3, 3, 1, 510), (V{{0, 510, 1}, {510, 510, 1}, {1020, 510, 1}, {1530, 486, 1}}));
  // From channel 500 only channels 500 to 508 hold whole pixels, 9 bytes, since a pixel may not
  // split at 510; the rest go 510 a universe, leaving 477.
  EXPECT_EQ(slices(672 * 3, 3, 500, 510),
            (V{{0, 9, 500}, {9, 510, 1}, {519, 510, 1}, {1029, 510, 1}, {1539, 477, 1}}));
  // Four bytes a pixel fit 127 pixels, 508 channels, in a universe of 510.
  EXPECT_EQ(slices(300 * 4, 4, 1, 510), (V{{0, 508, 1}, {508, 508, 1}, {1016, 184, 1}}));
  // Running on at 512 from channel 511: 2 bytes, then 512 each, and 1200 - 2 - 1024 = 174 last.
  EXPECT_EQ(slices(400 * 3, 3, 511, 512), (V{{0, 2, 511}, {2, 512, 1}, {514, 512, 1}, {1026, 174, 1}}));
}

TEST(LiveArtNet, ArtDmxAndArtSyncFieldByField) {
  // Two universes from port-address 0x0123: 170 pixels in the first, 30 in the second.
  ArtNetPacketizer artnet(0x123, PlanUniverses(200 * 3, 3, 1, 510), true);
  std::vector<std::uint8_t> bytes(200 * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::vector<std::uint8_t>> packets;
  // 256 pictures, enough for the sequence number to pass 255.
  for (int picture = 0; picture < 256; ++picture)
    artnet.Packets(bytes, [&](std::size_t, Datagram d) { packets.emplace_back(d.begin(), d.end()); });
  // Each picture is two ArtDmx datagrams followed by one ArtSync.
  ASSERT_EQ(packets.size(), 3u * 256);
  // The packet ID with its NUL, the ArtDmx OpCode 0x5000 written low byte first, and protocol
  // version 14 written high byte first.
  const std::vector<std::uint8_t> head = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14};
  for (int u = 0; u < 2; ++u) {
    const std::vector<std::uint8_t>& p = packets[static_cast<std::size_t>(u)];
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 12), head);
    EXPECT_EQ(p[12], 1) << "the sequence starts at 1";
    EXPECT_EQ(p[13], 0) << "physical";
    // Port-address 0x123 is split into Net 0x01 and a SubUni of 0x23, with the second universe one
    // above it.
    EXPECT_EQ(p[14], 0x23 + u) << "SubUni";
    EXPECT_EQ(p[15], 0x01) << "Net";
  }
  // The data length is written high byte first: 510 channels in the first universe, 30 pixels x 3
  // = 90 in the second.
  EXPECT_EQ(packets[0][16] << 8 | packets[0][17], 510);
  EXPECT_EQ(packets[1][16] << 8 | packets[1][17], 90);
  EXPECT_EQ(packets[1].size(), 18u + 90);
  // The second universe's data starts at byte 510 of the picture.
  EXPECT_EQ(packets[1][18], bytes[510]);
  // The ArtSync is the header with OpCode 0x5200 and two zero bytes, 14 bytes in all.
  EXPECT_EQ(packets[2],
            (std::vector<std::uint8_t>{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x52, 0, 14, 0, 0}));
  // Picture 254 has sequence 255, since picture 0 had 1.
  EXPECT_EQ(packets[3 * 254][12], 255);
  EXPECT_EQ(packets[3 * 255][12], 1) << "255 wraps to 1, never 0";

  // An odd number of channels is sent even, the last one zero.
  ArtNetPacketizer odd(0, PlanUniverses(3, 3, 1, 510), false);
  // Three channels go out as a length of 4, the padding byte zero, after the sequence, physical
  // and port-address bytes.
  std::vector<std::uint8_t> one;
  odd.Packets(std::vector<std::uint8_t>{9, 8, 7},
              [&](std::size_t, Datagram d) { one.assign(d.begin(), d.end()); });
  EXPECT_EQ(std::vector<std::uint8_t>(one.begin() + 16, one.end()),
            (std::vector<std::uint8_t>{0, 4, 9, 8, 7, 0}));
}

// Art-Net goes to one node: a broadcast address is refused when the link is
// made, before a datagram could go out.
TEST(LiveArtNet, ABroadcastAddressIsRefused) {
  // Every way of writing one: IPv4 in its other notations, IPv4-mapped IPv6,
  // multicast of either family.
  for (const char* host :
       {"255.255.255.255", "10.255.255.255", "2.255.255.255", "127.255.255.255", "2147483647", "0x7fffffff",
        "127.16777215", "0177.0377.0377.0377", "[::ffff:127.255.255.255]", "[::ffff:7fff:ffff]",
        "[::FFFF:255.255.255.255]", "224.0.0.1", "[::ffff:224.0.0.1]", "[ff02::1]"}) {
    // Only the target is set; the two other parts are left empty.
    const LiveSettings settings{ParseLiveUrl(std::string("artnet://") + host), {}, {}};
    const std::string error = ErrorOf([&settings] {
      std::string warning;
      LiveOutput output(settings, warning);
    });
    // Numeric, hexadecimal, octal and short dotted forms, IPv4-mapped IPv6 and multicast of both
    // families must all be recognised, whatever way they are written.
    EXPECT_NE(error.find("is a broadcast address"), std::string::npos) << host << ": " << error;
  }
  // Loopback unicast in each form, the mapped one included, must connect without error.
  for (const char* host : {"127.0.0.1", "[::1]", "[::ffff:127.0.0.1]"}) {
    const LiveSettings settings{ParseLiveUrl(std::string("artnet://") + host), {}, {}};
    EXPECT_EQ(ErrorOf([&settings] {
                std::string warning;
                LiveOutput output(settings, warning);
              }),
              "(no error)")
        << host;
  }
}

Frame Checkerboard() {
  Frame f{};
  // 0x55 and 0x2A are complementary in the 7 rows, so neighbouring columns light alternate rows: a
  // checkerboard.
  for (std::size_t x = 0; x < f.size(); ++x) f[x] = x % 2 ? 0x55 : 0x2A;
  return f;
}

TEST(LiveLayout, LitLedsTakeTheColourAtTheBrightnessAndTheEighthRowStaysDark) {
  // At brightness 50, 0xFF becomes 127.5, rounded to 128, and 0x80 = 128 becomes 64.
  PixelLayout l = LayoutFrom({"--color", "#00ff80", "--brightness", "50", "--rows", "8"});
  EXPECT_EQ(l.LitColor(), (Rgb{0, 128, 64}));  // 127.5 rounds up
  Frame all{};
  all.fill(0xFF);  // bit 7 too: the 8th row must not light
  PixelRenderer renderer(l);
  const auto rgb = renderer.Render(all);
  ASSERT_EQ(rgb.size(), 96u * 8 * 3);
  Frame back{};
  std::string fault;
  // The rendered bytes are read back into columns by walking the 8-row strip and looking for LEDs
  // of exactly the lit colour.
  ASSERT_TRUE(PixelsToFrame({rgb.begin(), rgb.end()}, WalkStrip({.rows = 8}), {0, 128, 64}, back, fault))
      << fault;
  // Every column must read 0x7F: all seven rows lit, bit 7 clear.
  for (std::uint8_t c : back) EXPECT_EQ(c, 0x7F);
  EXPECT_EQ(LayoutFrom({"--brightness", "0"}).LitColor(), (Rgb{0, 0, 0}));
  EXPECT_EQ(LayoutFrom({}).LitColor(), (Rgb{255, 0, 0}));
}

// --- DDP

TEST(LiveDdp, APictureGoesInPacketsOfAtMost1440BytesWithPushOnTheLast) {
  for (int rows : {7, 8}) {
    PixelLayout l;
    l.rows = rows;
    PixelRenderer renderer(l);
    DdpPacketizer ddp;
    // The decoder is told how many pixel bytes make a whole picture.
    DdpDecoder decoder(l.PixelCount() * 3);
    std::vector<std::size_t> sizes;
    int pictures = 0;
    // 40 pictures: the sequence numbers wrap at 15 several times.
    for (int i = 0; i < 40; ++i) {
      Frame f = Checkerboard();
      // One column a picture is changed, so no two consecutive pictures are alike.
      f[static_cast<std::size_t>(i)] = 0x7F;
      const auto rgb = renderer.Render(f);
      ddp.Packets(rgb, [&](std::size_t destination, Datagram d) {
        EXPECT_EQ(destination, 0u);
        if (i == 0) sizes.push_back(d.size());
        // Take is true only when a datagram completes a picture, which is then compared whole with
        // what was rendered.
        if (decoder.Take(d)) {
          ++pictures;
          EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), decoder.Pixels().begin()));
        }
      });
    }
    EXPECT_EQ(pictures, 40);
    // Read from the first picture: 672 x 3 = 2016 bytes is 1440 + 576, and 768 x 3 = 2304 is 1440
    // + 864, each datagram carrying a 10-byte header.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{10 + 1440, 10 + (rows == 7 ? 576u : 864u)}));
    EXPECT_TRUE(decoder.Faults().empty()) << decoder.Faults().front();
  }
}

// --- E1.31

TEST(LiveE131, UniversesOf170PixelsWithEveryFieldAsTheStandardSays) {
  const E131Packetizer::Cid cid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (int rows : {7, 8}) {
    PixelLayout l;
    l.rows = rows;
    PixelRenderer renderer(l);
    E131Packetizer e131(cid, "runline", 7, l.PixelCount() * 3);
    // 2016 bytes need 4 universes of 510; 2304 need 5, since 4 x 510 = 2040.
    ASSERT_EQ(e131.UniverseCount(), rows == 7 ? 4u : 5u);
    E131Decoder decoder(7, l.PixelCount() * 3);
    int pictures = 0;
    std::vector<std::size_t> destinations;
    // 300 pictures: each universe's sequence number wraps past 255.
    for (int i = 0; i < 300; ++i) {
      Frame f = Checkerboard();
      // i % 96 keeps the darkened column within the sign as i runs to 299.
      f[static_cast<std::size_t>(i % 96)] = 0;
      const auto rgb = renderer.Render(f);
      // false: these are ordinary data packets, not the stream's end.
      e131.Packets(rgb, false, [&](std::size_t destination, Datagram d) {
        if (i == 0) destinations.push_back(destination);
        if (decoder.Take(d)) {
          ++pictures;
          EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), decoder.Pixels().begin()));
        }
      });
    }
    // A last picture sent with the flag set ends the stream; each universe must report exactly one
    // termination.
    e131.Packets(renderer.Render(Frame{}), true, [&](std::size_t, Datagram d) { decoder.Take(d); });
    EXPECT_EQ(pictures, 300);
    EXPECT_EQ(destinations.size(), e131.UniverseCount());
    // The destination passed with each datagram is the universe's place in the picture, from 0.
    for (std::size_t u = 0; u < destinations.size(); ++u) EXPECT_EQ(destinations[u], u);
    EXPECT_TRUE(decoder.Faults().empty()) << decoder.Faults().front();
    EXPECT_EQ(decoder.SourceName(), "runline");
    EXPECT_EQ(decoder.Cid(), std::vector<std::uint8_t>(cid.begin(), cid.end()));
    EXPECT_EQ(decoder.Terminations(), std::vector<int>(e131.UniverseCount(), 1));
  }
}

TEST(LiveE131, TheFirstBytesAreTheOnesInTheStandard) {
  E131Packetizer e131({}, "runline", 1, 672 * 3);
  std::vector<std::vector<std::uint8_t>> packets;
  e131.Packets(std::vector<std::uint8_t>(672 * 3, 0), false,
               [&](std::size_t, Datagram d) { packets.emplace_back(d.begin(), d.end()); });
  ASSERT_EQ(packets.size(), 4u);
  // A 126-byte header, then 510 channels.
  EXPECT_EQ(packets[0].size(), 636u);  // 126 + 510 channels
  // The last universe has 672 - 3 x 170 = 162 pixels, 486 bytes.
  EXPECT_EQ(packets[3].size(), 612u);  // 126 + 162 pixels x 3
  // The root layer: preamble size 0x0010, postamble 0, the packet identifier, then flags and
  // length 0x726C, a length of 0x26C = 620, which is 636 - 16.
  const std::vector<std::uint8_t> root = {0x00, 0x10, 0x00, 0x00, 'A', 'S',  'C',  '-', 'E', '1', '.',
                                          '1',  '7',  0,    0,    0,   0x72, 0x6C, 0,   0,   0,   4};
  EXPECT_EQ(std::vector<std::uint8_t>(packets[0].begin(), packets[0].begin() + 22), root);
  // The framing layer's flags and length at byte 38: 0x256 = 598.
  EXPECT_EQ(packets[0][38], 0x72);
  EXPECT_EQ(packets[0][39], 0x56);  // 636 - 38
  // The DMP layer's at byte 115: 0x1F1 = 497.
  EXPECT_EQ(packets[3][115], 0x71);
  EXPECT_EQ(packets[3][116], 0xF1);  // 612 - 115
  // The universe number at bytes 113 and 114: the fourth universe from 1.
  EXPECT_EQ(packets[3][113] << 8 | packets[3][114], 4);
  // The property value count is 486 channels plus the start code.
  EXPECT_EQ(packets[3][123] << 8 | packets[3][124], 487);
  // The group is 239.255 and then the universe's high and low bytes: 63999 is 0xF9FF, 249.255.
  EXPECT_EQ(MulticastGroupOf(1), "239.255.0.1");
  EXPECT_EQ(MulticastGroupOf(63999), "239.255.249.255");
}

TEST(LiveE131, ALongSourceNameIsCutAtACharacterAndEndsInNul) {
  // 62 ASCII letters and two Cyrillic ones of two bytes each, 66 bytes, for a field that holds 63
  // and a NUL.
  E131Packetizer e131({}, std::string(62, 'a') + "ля", 1, 3);
  std::vector<std::uint8_t> p;
  e131.Packets(std::vector<std::uint8_t>(3, 0), false,
               [&](std::size_t, Datagram d) { p.assign(d.begin(), d.end()); });
  // The source name field starts at byte 44 and is 64 bytes long.
  const std::string name(reinterpret_cast<const char*>(&p[44]), 64);
  // The first Cyrillic letter would end at byte 64, past the 63 allowed, so both are dropped
  // rather than one split, and the rest is NUL.
  EXPECT_EQ(name, std::string(62, 'a') + std::string(2, '\0'));
}

// --- The CID

class LiveCid : public ::testing::Test {
 protected:
  // The folder is named by the process id and cleared first, so each test starts without a kept
  // CID.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-cid-" + std::to_string(getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The locked folder is given its permissions back first, or remove_all could not delete it;
    // errors are ignored because most tests make no such folder.
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(LiveCid, IsMadeOnceKeptPrivateAndTheSameAtEveryRun) {
  const fs::path folder = dir_ / "config" / "runline";
  std::string warning;
  // The first call makes both the folder and the file holding the id.
  const Cid first = InstallationCid(folder, warning);
  EXPECT_EQ(warning, "");
  // The high nibble of byte 6 is the UUID's version, 4 for a random one.
  EXPECT_EQ(first[6] >> 4, 4);  // a random UUID
  EXPECT_EQ(InstallationCid(folder, warning), first);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The folder is the owner's alone, and the file below it readable and writable by the owner
  // only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "e131-cid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(folder / "e131-cid");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, CidText(first));
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(LiveCid, AnUnreadableFileIsReplacedAndAFolderThatCannotBeWrittenGivesAWarning) {
  const fs::path folder = dir_ / "runline";
  fs::create_directories(folder);
  // Text that does not parse as a CID.
  std::ofstream(folder / "e131-cid") << "not a uuid\n";
  std::string warning;
  const Cid cid = InstallationCid(folder, warning);
  // Replacing it is not worth a warning.
  EXPECT_EQ(warning, "");
  // The replacement is stored: a second call reads the same one.
  EXPECT_EQ(InstallationCid(folder, warning), cid);

  if (::geteuid() != 0) {  // root writes anywhere
    const fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    // Read and search only, so no folder can be made inside it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    InstallationCid(locked / "runline", warning);
    EXPECT_NE(warning.find("cannot keep the E1.31 source id"), std::string::npos) << warning;
    fs::permissions(locked, fs::perms::owner_all);
  }
  // A file where the folder should be cannot hold it, even for root.
  std::ofstream(dir_ / "plain") << "x";
  warning.clear();
  // A path below a regular file can never be created, so only a warning comes back with the id.
  const Cid once = InstallationCid(dir_ / "plain" / "runline", warning);
  EXPECT_NE(warning.find("cannot keep the E1.31 source id"), std::string::npos) << warning;
  // That id is made for this call alone and differs from the one stored.
  EXPECT_NE(once, cid);
}

TEST_F(LiveCid, TheConfigFolderFollowsXdgConfigHomeWhenItIsAbsolute) {
  // The environment is saved first, so it can be put back afterwards.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = xdg ? xdg : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(ConfigFolder(), dir_ / "runline");
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
  ::setenv("HOME", dir_.c_str(), 1);
  // A relative XDG_CONFIG_HOME is ignored, and HOME's .config is used instead.
  EXPECT_EQ(ConfigFolder(), dir_ / ".config" / "runline");
  ::setenv("HOME", home.c_str(), 1);
  // XDG_CONFIG_HOME is restored, or unset again if it was not there before.
  if (xdg) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(LiveCidText, RoundTripsAndRefusesOtherText) {
  Cid cid{};
  // Upper-case hex digits are accepted; CidText always writes lower case.
  ASSERT_TRUE(ParseCid("0123abcd-4567-89ef-0123-456789ABCDEF", cid));
  EXPECT_EQ(CidText(cid), "0123abcd-4567-89ef-0123-456789abcdef");
  // Refused: empty text, one digit short, a wrong separator, and a letter that is not hex.
  for (const char* bad : {"", "0123abcd-4567-89ef-0123-456789abcde", "0123abcd+4567-89ef-0123-456789abcdef",
                          "0123abcg-4567-89ef-0123-456789abcdef"}) {
    EXPECT_FALSE(ParseCid(bad, cid)) << bad;
  }
}

}  // namespace
