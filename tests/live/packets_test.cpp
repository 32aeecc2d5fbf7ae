// The live output's pieces: URLs, the strip layout, both protocols' packets
// as the receivers written from the documents read them, and the CID.
#include "live/packets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/live_options.h"
#include "live/cid.h"
#include "live/layout.h"
#include "live/protocols.h"
#include "live/url.h"
#include "support/led_receivers.h"

namespace {

namespace fs = std::filesystem;
using namespace runline::live;
using runline::Frame;
using runline::testing::DdpDecoder;
using runline::testing::E131Decoder;
using runline::testing::PixelsToFrame;
using runline::testing::StripWiring;
using runline::testing::WalkStrip;

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const LiveError& e) {
    return e.what();
  }
  return "(no error)";
}

// --- URLs

TEST(LiveUrl, ReadsBothFormsWithTheirDefaults) {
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
      {"e131://multicast", ProtocolNamed("e131"), "", 5568, true, 1, ""},
      {"e131://multicast:5600?universe=9&interface=127.0.0.1", ProtocolNamed("e131"), "", 5600, true, 9,
       "127.0.0.1"},
  };
  for (const Case& c : cases) {
    const LiveTarget t = ParseLiveUrl(c.url);
    EXPECT_EQ(t.protocol, c.protocol) << c.url;
    EXPECT_EQ(t.host, c.host) << c.url;
    EXPECT_EQ(t.port, c.port) << c.url;
    EXPECT_EQ(t.multicast, c.multicast) << c.url;
    EXPECT_EQ(t.firstUniverse, c.universe) << c.url;
    EXPECT_EQ(t.interface.value_or(""), c.interface) << c.url;
  }
  EXPECT_EQ(ParseLiveUrl("ddp://[::1]").Describe(), "ddp://[::1]:4048");
}

TEST(LiveUrl, RefusesWhatDoesNotParseWithOneLineSayingWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.0.0.5", "not a URL"},
      {"artnet://10.0.0.5", "unknown scheme 'artnet'"},
      {"ddp://", "host is missing"},
      {"ddp://:4048", "host is missing"},
      {"ddp://10.0.0.5:0", "not a port"},
      {"ddp://10.0.0.5:65536", "not a port"},
      {"ddp://10.0.0.5:", "not a port"},
      {"ddp://10.0.0.5:x1", "not a port"},
      {"ddp://bad host", "not a host name"},
      {"ddp://[::1", "no closing"},
      {"ddp://[::1]x", "after the address"},
      {"ddp://10.0.0.5?universe=2", "ddp:// takes no options"},
      {"e131://10.0.0.5?universe=0", "not a universe from 1 to 63999"},
      {"e131://10.0.0.5?universe=64000", "not a universe"},
      {"e131://10.0.0.5?universe=", "not a universe"},
      {"e131://10.0.0.5?universe=1&universe=2", "given twice"},
      {"e131://10.0.0.5?priority=50", "unknown option 'priority=50'"},
      {"e131://10.0.0.5?", "nothing after"},
      {"e131://10.0.0.5?interface=127.0.0.1", "multicast only"},
      {"e131://multicast?interface=", "not the IPv4 address"},
      {"ddp://host/\n", "not a host name"},
  };
  for (const auto& [url, why] : cases) {
    const char* text = url;  // Clang 14 cannot capture a structured binding
    const std::string error = ErrorOf([text] { ParseLiveUrl(text); });
    EXPECT_NE(error.find(why), std::string::npos) << url << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// --- The layout

PixelLayout LayoutFrom(std::vector<std::string> args) {
  PixelLayout layout;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!ParseLayoutOption(args, i, layout)) throw std::logic_error("not a layout option: " + args[i]);
  }
  return layout;
}

// The numbers of a few LEDs, worked out by hand from the README's pictures:
// the corners and the neighbours of the top-left one.
struct Numbering {
  std::vector<std::string> args;
  std::size_t topLeft, rightOfIt, belowIt, topRight, bottomLeft, bottomRight;
};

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
      StripWiring w{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0, rows};
      PixelLayout l;
      l.runs = w.columns ? Runs::kColumns : Runs::kRows;
      l.serpentine = w.serpentine;
      l.origin = w.fromBottom ? (w.fromRight ? Corner::kBottomRight : Corner::kBottomLeft)
                              : (w.fromRight ? Corner::kTopRight : Corner::kTopLeft);
      l.rows = rows;
      const auto walk = WalkStrip(w);
      ASSERT_EQ(walk.size(), l.PixelCount());
      for (std::size_t k = 0; k < walk.size(); ++k) {
        ASSERT_EQ(l.IndexOf(walk[k][0], walk[k][1]), k) << "rows " << rows << " mask " << mask;
      }
    }
  }
}

TEST(LiveLayout, RefusesBadValues) {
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
  };
  for (const auto& [args, why] : cases) {
    const std::vector<std::string>& given = args;
    const std::string error = ErrorOf([&given] { LayoutFrom(given); });
    EXPECT_NE(error.find(why), std::string::npos) << ::testing::PrintToString(args) << ": " << error;
  }
  PixelLayout l;
  std::vector<std::string> other{"--effect", "2"};
  std::size_t i = 0;
  EXPECT_FALSE(ParseLayoutOption(other, i, l));
  EXPECT_EQ(i, 0u);
}

Frame Checkerboard() {
  Frame f{};
  for (std::size_t x = 0; x < f.size(); ++x) f[x] = x % 2 ? 0x55 : 0x2A;
  return f;
}

TEST(LiveLayout, LitLedsTakeTheColourAtTheBrightnessAndTheEighthRowStaysDark) {
  PixelLayout l = LayoutFrom({"--color", "#00ff80", "--brightness", "50", "--rows", "8"});
  EXPECT_EQ(l.LitColor(), (Rgb{0, 128, 64}));  // 127.5 rounds up
  Frame all{};
  all.fill(0xFF);  // bit 7 too: the 8th row must not light
  PixelRenderer renderer(l);
  const auto rgb = renderer.Render(all);
  ASSERT_EQ(rgb.size(), 96u * 8 * 3);
  Frame back{};
  std::string fault;
  ASSERT_TRUE(PixelsToFrame({rgb.begin(), rgb.end()}, WalkStrip({.rows = 8}), {0, 128, 64}, back, fault))
      << fault;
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
    DdpDecoder decoder(l.PixelCount() * 3);
    std::vector<std::size_t> sizes;
    int pictures = 0;
    // 40 pictures: the sequence numbers wrap at 15 several times.
    for (int i = 0; i < 40; ++i) {
      Frame f = Checkerboard();
      f[static_cast<std::size_t>(i)] = 0x7F;
      const auto rgb = renderer.Render(f);
      ddp.Packets(rgb, [&](std::size_t destination, Datagram d) {
        EXPECT_EQ(destination, 0u);
        if (i == 0) sizes.push_back(d.size());
        if (decoder.Take(d)) {
          ++pictures;
          EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), decoder.Pixels().begin()));
        }
      });
    }
    EXPECT_EQ(pictures, 40);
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
    ASSERT_EQ(e131.UniverseCount(), rows == 7 ? 4u : 5u);
    E131Decoder decoder(7, l.PixelCount() * 3);
    int pictures = 0;
    std::vector<std::size_t> destinations;
    // 300 pictures: each universe's sequence number wraps past 255.
    for (int i = 0; i < 300; ++i) {
      Frame f = Checkerboard();
      f[static_cast<std::size_t>(i % 96)] = 0;
      const auto rgb = renderer.Render(f);
      e131.Packets(rgb, false, [&](std::size_t destination, Datagram d) {
        if (i == 0) destinations.push_back(destination);
        if (decoder.Take(d)) {
          ++pictures;
          EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), decoder.Pixels().begin()));
        }
      });
    }
    e131.Packets(renderer.Render(Frame{}), true, [&](std::size_t, Datagram d) { decoder.Take(d); });
    EXPECT_EQ(pictures, 300);
    EXPECT_EQ(destinations.size(), e131.UniverseCount());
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
  EXPECT_EQ(packets[0].size(), 636u);  // 126 + 510 channels
  EXPECT_EQ(packets[3].size(), 612u);  // 126 + 162 pixels x 3
  const std::vector<std::uint8_t> root = {0x00, 0x10, 0x00, 0x00, 'A', 'S',  'C',  '-', 'E', '1', '.',
                                          '1',  '7',  0,    0,    0,   0x72, 0x6C, 0,   0,   0,   4};
  EXPECT_EQ(std::vector<std::uint8_t>(packets[0].begin(), packets[0].begin() + 22), root);
  EXPECT_EQ(packets[0][38], 0x72);
  EXPECT_EQ(packets[0][39], 0x56);  // 636 - 38
  EXPECT_EQ(packets[3][115], 0x71);
  EXPECT_EQ(packets[3][116], 0xF1);  // 612 - 115
  EXPECT_EQ(packets[3][113] << 8 | packets[3][114], 4);
  EXPECT_EQ(packets[3][123] << 8 | packets[3][124], 487);
  EXPECT_EQ(MulticastGroupOf(1), "239.255.0.1");
  EXPECT_EQ(MulticastGroupOf(63999), "239.255.249.255");
}

TEST(LiveE131, ALongSourceNameIsCutAtACharacterAndEndsInNul) {
  E131Packetizer e131({}, std::string(62, 'a') + "ля", 1, 3);
  std::vector<std::uint8_t> p;
  e131.Packets(std::vector<std::uint8_t>(3, 0), false,
               [&](std::size_t, Datagram d) { p.assign(d.begin(), d.end()); });
  const std::string name(reinterpret_cast<const char*>(&p[44]), 64);
  EXPECT_EQ(name, std::string(62, 'a') + std::string(2, '\0'));
}

// --- The CID

class LiveCid : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-cid-" + std::to_string(getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(LiveCid, IsMadeOnceKeptPrivateAndTheSameAtEveryRun) {
  const fs::path folder = dir_ / "config" / "runline";
  std::string warning;
  const Cid first = InstallationCid(folder, warning);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(first[6] >> 4, 4);  // a random UUID
  EXPECT_EQ(InstallationCid(folder, warning), first);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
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
  std::ofstream(folder / "e131-cid") << "not a uuid\n";
  std::string warning;
  const Cid cid = InstallationCid(folder, warning);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(InstallationCid(folder, warning), cid);

  if (::geteuid() != 0) {  // root writes anywhere
    const fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    InstallationCid(locked / "runline", warning);
    EXPECT_NE(warning.find("cannot keep the E1.31 source id"), std::string::npos) << warning;
    fs::permissions(locked, fs::perms::owner_all);
  }
  // A file where the folder should be cannot hold it, even for root.
  std::ofstream(dir_ / "plain") << "x";
  warning.clear();
  const Cid once = InstallationCid(dir_ / "plain" / "runline", warning);
  EXPECT_NE(warning.find("cannot keep the E1.31 source id"), std::string::npos) << warning;
  EXPECT_NE(once, cid);
}

TEST_F(LiveCid, TheConfigFolderFollowsXdgConfigHomeWhenItIsAbsolute) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = xdg ? xdg : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(ConfigFolder(), dir_ / "runline");
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
  ::setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(ConfigFolder(), dir_ / ".config" / "runline");
  ::setenv("HOME", home.c_str(), 1);
  if (xdg) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(LiveCidText, RoundTripsAndRefusesOtherText) {
  Cid cid{};
  ASSERT_TRUE(ParseCid("0123abcd-4567-89ef-0123-456789ABCDEF", cid));
  EXPECT_EQ(CidText(cid), "0123abcd-4567-89ef-0123-456789abcdef");
  for (const char* bad : {"", "0123abcd-4567-89ef-0123-456789abcde", "0123abcd+4567-89ef-0123-456789abcdef",
                          "0123abcg-4567-89ef-0123-456789abcdef"}) {
    EXPECT_FALSE(ParseCid(bad, cid)) << bad;
  }
}

}  // namespace
