// The test receivers themselves, on packets and strips made by hand from
// the documents: what they take, and that each broken field is caught, so a
// passing live test means what it says.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/led_receivers.h"

namespace {

using namespace runline::testing;
using Bytes = std::vector<std::uint8_t>;

// Panels are taken in a serpentine across the panel grid, so the second panel row runs right to
// left, while inside every panel row 0 runs left to right and row 1 comes back.
TEST(TestReceivers, PanelsAreWalkedOneAfterTheOtherAndTheSecondRowBack) {
  // A 4 x 4 matrix of 2 x 2 panels, each wired along its rows and back.
  const MatrixWiring m{.width = 4,
                       .height = 4,
                       .panelWidth = 2,
                       .panelHeight = 2,
                       .panelSerpentine = true,
                       .inPanel = {.serpentine = true}};
  // Tracing the wiring: the top-left panel gives (0,0),(1,0),(1,1),(0,1); the top-right panel
  // repeats that shifted by x=2; then the bottom-right panel, then the bottom-left panel last.
  const std::vector<std::array<int, 2>> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0},
                                                    {3, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {2, 3},
                                                    {0, 2}, {1, 2}, {1, 3}, {0, 3}};
  EXPECT_EQ(WalkMatrix(m), expected);
}

TEST(TestReceivers, UniversesHoldWholePixelsAt510AndRunOnAt512) {
  struct Case {
    std::size_t bytes;
    ChannelMap map;
    std::vector<std::array<std::size_t, 3>> spans;  // from, count, first channel
  };
  // Default 510 holds 170 whole RGB pixels, so 2016 = 3*510 + 486. Starting at channel 400 leaves
  // channels 400-510, 111 bytes or 37 pixels. With 512 the 113 bytes from 400 split a pixel across
  // universes. With 4 bytes per pixel from channel 5, 506 free channels hold 504, and later
  // universes hold 508. Channel 509 leaves two channels, under one pixel, and the expected spread
  // is empty.
  const Case cases[] = {
      {2016, {}, {{0, 510, 1}, {510, 510, 1}, {1020, 510, 1}, {1530, 486, 1}}},
      {2016,
       {.startChannel = 400},
       {{0, 111, 400}, {111, 510, 1}, {621, 510, 1}, {1131, 510, 1}, {1641, 375, 1}}},
      {2016,
       {.startChannel = 400, .universeSize = 512},
       {{0, 113, 400}, {113, 512, 1}, {625, 512, 1}, {1137, 512, 1}, {1649, 367, 1}}},
      {1200, {.startChannel = 5, .bytesPerPixel = 4}, {{0, 504, 5}, {504, 508, 1}, {1012, 188, 1}}},
      {6, {.startChannel = 509}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::array<std::size_t, 3>> got;
    for (const UniverseSpan& s : SpreadOverUniverses(c.bytes, c.map))
      got.push_back({s.from, s.count, static_cast<std::size_t>(s.firstChannel)});
    // Streaming the start channel and universe size tells which case failed.
    EXPECT_EQ(got, c.spans) << c.map.startChannel << "/" << c.map.universeSize;
  }
}

// Pixels are counted row by row on the 5-wide matrix. At scale 2, LED 1 covers columns 1-2 of both
// rows, which are pixels 1, 2, 6 and 7.
TEST(TestReceivers, AMatrixReadsBackOnlyWholeLedsOfTheLitColour) {
  // A 5 x 2 matrix, the sign at scale 2 from pixel (-1, 0): LED 0 shows one
  // column, LED 1 two, LED 2 two; row 0 only.
  const MatrixReader read({.width = 5, .height = 2, .x = -1, .scale = 2}, {.bytes = {9, 8, 7}});
  // 10 pixels of 3 bytes each.
  EXPECT_EQ(read.Bytes(), 30u);
  EXPECT_EQ(read.Visible()[0], 1);
  EXPECT_EQ(read.Visible()[2], 1);
  EXPECT_EQ(read.Visible()[3], 0);
  // Builds a 30-byte strip, dark except the listed pixel indexes, which carry the lit colour
  // 9,8,7.
  auto strip = [](std::initializer_list<int> lit) {
    Bytes b(30, 0);
    for (int k : lit)
      b[static_cast<std::size_t>(3 * k)] = 9, b[static_cast<std::size_t>(3 * k + 1)] = 8,
                                     b[static_cast<std::size_t>(3 * k + 2)] = 7;
    return b;
  };
  std::array<std::uint8_t, 96> frame{};
  std::string fault;
  // LED 1: pixels 1, 2, 6, 7.
  EXPECT_TRUE(read(strip({1, 2, 6, 7}), frame, fault)) << fault;
  EXPECT_EQ(frame[1], 1);
  EXPECT_EQ(frame[0] | frame[2], 0);
  // Leaving pixel 7 dark breaks LED 1's block, so the read must fail and name that LED.
  EXPECT_FALSE(read(strip({1, 2, 6}), frame, fault));
  EXPECT_NE(fault.find("differs from the other pixels of LED 1,0"), std::string::npos) << fault;
  // Pixels 0 and 5 are LED 0's only visible column. A red byte of 10 breaks the lit colour.
  Bytes wrong = strip({0, 5});
  wrong[0] = 10;
  EXPECT_FALSE(read(wrong, frame, fault));
  EXPECT_NE(fault.find("has colour 10,8,7"), std::string::npos) << fault;
}

// Over the 150 mA limit the share is 150/300.4. 255 and 128 scale to about 127.3 and 63.9, which
// truncate to 127 and 63.
TEST(TestReceivers, CurrentLimitDimsEveryChannelByTheSameShare) {
  // Ten pixels of FF 80 00 at 20 mA: 10 * (255 + 128) / 255 * 20 = 300.4 mA.
  const LitPixel lit{.bytes = {255, 128, 0}, .maxCurrent = 150};
  EXPECT_EQ(LitBytes(lit, 10), (Bytes{127, 63, 0}));
  EXPECT_EQ(LitBytes(lit, 4), lit.bytes);  // 120 mA: as it is, never brighter
}

// ArtDmx for port-address `address`, channels from 1.
Bytes ArtDmx(int address, int sequence, const Bytes& channels) {
  // Art-Net ID, OpDmx 0x5000 with its low byte first, then protocol version 14 high byte first.
  Bytes p = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14};
  p.push_back(static_cast<std::uint8_t>(sequence));
  p.push_back(0);
  // Port-address is sent low byte (SubUni) then high byte (Net).
  p.push_back(static_cast<std::uint8_t>(address & 0xFF));
  p.push_back(static_cast<std::uint8_t>(address >> 8));
  // Data length is big-endian, unlike the port-address.
  p.push_back(static_cast<std::uint8_t>(channels.size() >> 8));
  p.push_back(static_cast<std::uint8_t>(channels.size() & 0xFF));
  p.insert(p.end(), channels.begin(), channels.end());
  return p;
}

// ArtSync, OpCode 0x5200, followed by two zero auxiliary bytes.
const Bytes kSync = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x52, 0, 14, 0, 0};

TEST(TestReceivers, ArtNetTakesAWholePictureAndCatchesEachBrokenField) {
  // Two pixels from channel 2 of port-address 256 (Net 1, SubUni 0): channels
  // 1-7 used, sent as 8.
  const ChannelMap map{.startChannel = 2};
  // Channel 1 lies before the start channel and channel 8 pads the length to even. Both must stay
  // 0.
  const Bytes good = {0, 1, 2, 3, 4, 5, 6, 0};
  {
    ArtNetDecoder d(256, 6, map, true);
    // An ArtDmx alone returns false. The picture only counts once the ArtSync after it arrives.
    EXPECT_FALSE(d.Take(ArtDmx(256, 1, good)));
    EXPECT_TRUE(d.Take(kSync));
    EXPECT_EQ(d.Pixels(), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(d.Take(ArtDmx(256, 2, good)));
    EXPECT_TRUE(d.Take(kSync));
    EXPECT_TRUE(d.Faults().empty()) << d.Faults().front();
  }
  struct Broken {
    const char* what;
    std::vector<Bytes> packets;
  };
  // Byte offsets: 9 OpCode high, 11 version low, 12 sequence, 13 physical, 15 Net, 18 channel 1,
  // 25 channel 8.
  auto edit = [&](std::size_t at, std::uint8_t value) {
    Bytes p = ArtDmx(256, 1, good);
    p[at] = value;
    return p;
  };
  const Broken cases[] = {
      {"OpCode", {edit(9, 0x51), kSync}},
      {"protocol version", {edit(11, 13), kSync}},
      {"sequence 0", {edit(12, 0), kSync}},
      {"physical port", {edit(13, 1), kSync}},
      {"port-address 0", {edit(15, 0), kSync}},
      {"before the start channel", {edit(18, 1), kSync}},
      {"padding", {edit(25, 1), kSync}},
      {"length 7", {ArtDmx(256, 1, {0, 1, 2, 3, 4, 5, 6}), kSync}},
      {"sequence 3 after 1", {ArtDmx(256, 1, good), kSync, ArtDmx(256, 3, good), kSync}},
      {"no whole picture", {kSync}},
      {"before the last one's ArtSync", {ArtDmx(256, 1, good), ArtDmx(256, 2, good), kSync}},
      {"no ArtSync followed", {ArtDmx(256, 1, good)}},
  };
  // Each case gets a fresh decoder, and its first fault must quote the case's text.
  for (const Broken& c : cases) {
    ArtNetDecoder d(256, 6, map, true);
    for (const Bytes& p : c.packets) d.Take(p);
    const std::vector<std::string> faults = d.Faults();
    ASSERT_FALSE(faults.empty()) << c.what;
    EXPECT_NE(faults.front().find(c.what), std::string::npos) << faults.front();
  }
  // With sync off, an ArtDmx completes a picture by itself, and a following ArtSync is itself a
  // fault.
  ArtNetDecoder unsynced(256, 6, map, false);
  EXPECT_TRUE(unsynced.Take(ArtDmx(256, 1, good)));
  unsynced.Take(kSync);
  EXPECT_NE(unsynced.Faults().front().find("none was asked for"), std::string::npos);
}

}  // namespace
