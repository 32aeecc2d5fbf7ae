// The serial receiver (firmware/serial) on a simulated board, its UART fed
// frames made by the tests' own encoder (support/serial_frame, from
// docs/serial-protocol.md) at the line's pace, driving the MAX7219 chain
// model: the show's pictures as they are sent, damaged frames dropped, the
// idle pattern after 3 s of silence, the watchdog after a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "firmware/serial_fixture.h"

namespace runline::testing {
namespace {

// A picture whose column `x` is lit from top to bottom: one distinct
// picture per x.
Frame Bar(int x) {
  Frame f{};
  f[static_cast<std::size_t>(x)] = 0x7F;
  return f;
}

TEST(SerialFrame, ChecksTheProtocolsCheckValue) {
  const std::string digits = "123456789";
  EXPECT_EQ(SerialChecksum(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()), 0x6F91);
  const Bytes frame = SerialFrame(Bar(0));
  ASSERT_EQ(frame.size(), 101u);
  EXPECT_EQ(frame[0], 0xA5);
  EXPECT_EQ(frame[1], 0x5A);
  EXPECT_EQ(frame[2], 96);
  EXPECT_EQ(frame[3], 0x7F);
}

class SerialPace : public SerialReceiver, public ::testing::WithParamInterface<long long> {};

TEST_P(SerialPace, TheShowAsALiveSenderSendsItEachPictureAtOnce) {
  // The whole show: at 115 200 baud the runs of pictures 5 ms apart (a
  // frame takes 8.8 ms) lose some; at 250 000 (4 ms) every one goes.
  const long long baud = GetParam();
  const std::vector<CFrame> frames = Export("");
  ASSERT_EQ(MakeReceiver("BAUD=" + std::to_string(baud)).status, 0) << Contents(dir_ / "make.err");
  const std::vector<Sent> sent = AsSent(frames, 100000, baud);
  std::string figures, pace;
  const std::vector<Shown> shown =
      Feed(ReceiverElf(), sent, Seconds(frames), "--baud " + std::to_string(baud), &figures);
  EXPECT_TRUE(ShowsAsSent(shown, sent, baud, &pace));
  std::size_t pictures = 0;  // after the dark start
  for (std::size_t i = 0; i < frames.size(); ++i)
    pictures += frames[i].frame != (i ? frames[i - 1].frame : Frame{});
  // The pace, for the README.
  std::cout << "# serial at " << baud << ": the show's " << frames.size() << " frames (" << pictures
            << " pictures), " << sent.size() << " frames sent; " << pace << "\n";
  EXPECT_EQ(figures.find("# reset"), std::string::npos) << figures;
  if (baud == 250000) {
    EXPECT_EQ(shown.size(), pictures + 1) << "every picture, after the dark start";
  }
}

INSTANTIATE_TEST_SUITE_P(SerialReceiver, SerialPace, ::testing::Values(115200, 250000),
                         [](const ::testing::TestParamInfo<long long>& info) {
                           return std::to_string(info.param) + "baud";
                         });

// A damage done to three frames in a row; which of the three the sign
// shows.
struct Damage {
  const char* name;
  std::function<std::vector<Bytes>(const Bytes&, const Bytes&, const Bytes&)> parts;  // at 100, 150, 200 ms
  std::vector<int> shown;                                                             // of the three: 0, 1, 2
  bool inOneBurst = false;  // the parts sent back to back from 100 ms on
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  return b;
}
Bytes Without(Bytes b, std::size_t at) {
  b.erase(b.begin() + static_cast<long>(at));
  return b;
}
Bytes First(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

TEST_F(SerialReceiver, DropsOnlyTheDamagedFramesAndShowsTheNextGoodOne) {
  ASSERT_EQ(MakeReceiver("").status, 0) << Contents(dir_ / "make.err");
  using P = std::vector<Bytes>;
  const Bytes noise{0x00, 0xA5, 0xA5, 0xFF, 0x5A, 0x60};
  const std::vector<Damage> damages = {
      {"none",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, b, c};
       },
       {0, 1, 2}},
      {"a column byte changed",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, With(b, 40, 0x11), c};
       },
       {0, 2}},
      {"the checksum changed",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, With(b, 100, b[100] ^ 1), c};
       },
       {0, 2}},
      {"the length 95",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, With(b, 2, 95), c};
       },
       {0, 2}},
      {"the marker's second byte lost",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, Without(b, 1), c};
       },
       {0, 2}},
      {"a column byte doubled",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         Bytes d = b;
         d.insert(d.begin() + 30, d[30]);
         return P{a, d, c};
       },
       {0, 2}},
      {"a column byte lost, the next frame right after",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, Without(b, 50), c};
       },
       {0, 2},
       true},
      {"cut after 60 bytes, the next frame right after",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, First(b, 60), c};
       },
       {0, 2},
       true},
      {"cut after the marker, the next frame right after",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, First(b, 2), c};
       },
       {0, 2},
       true},
      {"a frame doubled",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, Join({b, b}), c};
       },
       {0, 1, 2},
       true},
      {"a false marker and length just before a frame",
       [](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{a, Join({{0xA5, 0x5A, 96, 1, 2, 3}, b}), c};
       },
       {0, 1, 2},
       true},
      {"noise before each frame",
       [&noise](const Bytes& a, const Bytes& b, const Bytes& c) {
         return P{Join({noise, a}), Join({noise, b}), Join({noise, c})};
       },
       {0, 1, 2},
       true},
  };
  const Sign sign;
  const Bytes frames[3] = {SerialFrame(Bar(10)), SerialFrame(Bar(20)), SerialFrame(Bar(30))};
  for (const Damage& d : damages) {
    const P parts = d.parts(frames[0], frames[1], frames[2]);
    std::vector<Sent> sent;
    if (d.inOneBurst) {
      sent.push_back({100000, Join({parts[0], parts[1], parts[2]})});
    } else {
      for (std::size_t i = 0; i < 3; ++i)
        sent.push_back({100000 + 50000 * static_cast<long long>(i), parts[i]});
    }
    const std::vector<Shown> shown = Feed(ReceiverElf(), sent, 1);
    std::vector<int> pictures;
    for (std::size_t k = 1; k < shown.size(); ++k) {
      int which = -1;
      for (int i = 0; i < 3; ++i) {
        if (shown[k].leds == OnTheSign(Bar(10 * (i + 1)), sign)) which = i;
      }
      pictures.push_back(which);
    }
    EXPECT_EQ(pictures, d.shown) << d.name;
    // The next good frame at once: the last picture within moments of the
    // last byte.
    const long long end =
        sent.back().us + static_cast<long long>(sent.back().bytes.size()) * 10 * 1000000 / kBaud;
    ASSERT_FALSE(shown.empty()) << d.name;
    EXPECT_LE(shown.back().doneUs - end, kAtOnceUs) << d.name;
  }
}

TEST_F(SerialReceiver, ShowsTheIdlePatternAfterThreeSecondsOfSilence) {
  ASSERT_EQ(MakeReceiver("").status, 0) << Contents(dir_ / "make.err");
  const Bytes frame = SerialFrame(Bar(50)), next = SerialFrame(Bar(60));
  const std::vector<Sent> sent = {{100000, frame}, {5050000, next}};
  std::string figures;
  const std::vector<Shown> shown = Feed(ReceiverElf(), sent, 6, "", &figures);
  const Sign sign;
  // Dark, the frame, then from 3 s after it the dot at the lowest
  // brightness, one column further every 100 ms, until the next frame.
  ASSERT_GE(shown.size(), 3u);
  ASSERT_EQ(shown[1].leds, OnTheSign(Bar(50), sign));
  const long long idleFrom = 100000 + kFrameUs + 3000000;
  std::size_t k = 2;
  for (int column = 0; k < shown.size() && shown[k].leds != OnTheSign(Bar(60), sign); ++k, ++column) {
    Leds dot(96, 0);
    dot[static_cast<std::size_t>(column)] = 0x08;
    EXPECT_EQ(shown[k].leds, dot) << "step " << column;
    EXPECT_EQ(shown[k].intensity, 0) << "step " << column;
    EXPECT_NEAR(shown[k].us, idleFrom + column * 100000LL, 2000) << "step " << column;
  }
  EXPECT_EQ(k - 2, 20u) << "the dot's steps from 3.11 s to 5.01 s";
  ASSERT_LT(k, shown.size()) << "the next frame ended it";
  EXPECT_EQ(shown[k].intensity, 4);
  EXPECT_LE(shown[k].doneUs - (5050000 + kFrameUs), kAtOnceUs);
  EXPECT_EQ(k + 1, shown.size()) << "and nothing since";
}

TEST_F(SerialReceiver, TheWatchdogRestartsAHungBoardWithinTwoSeconds) {
  // Built to hang after its third frame; frames every 100 ms for 4 s.
  ASSERT_EQ(MakeReceiver("CFLAGS='-Werror -DRUNLINE_HANG_AFTER=3'").status, 0) << Contents(dir_ / "make.err");
  std::vector<Sent> sent;
  for (int i = 0; i < 40; ++i) sent.push_back({100000 + 100000LL * i, SerialFrame(Bar(i % 90 + 1))});
  std::string figures;
  const std::vector<Shown> shown = Feed(ReceiverElf(), sent, 5, "", &figures);
  const Sign sign;
  ASSERT_GE(shown.size(), 5u);
  EXPECT_EQ(shown[3].leds, OnTheSign(Bar(3), sign)) << "the third frame, then the hang";
  const std::size_t reset = figures.find("# reset ");
  ASSERT_NE(reset, std::string::npos) << figures;
  const long long resetUs = std::stoll(figures.substr(reset + 8));
  EXPECT_GT(resetUs - shown[3].doneUs, 900000) << "the watchdog, not sooner";
  EXPECT_LT(resetUs - shown[3].doneUs, 2000000);
  // Dark as it starts again, then the frames sent since.
  EXPECT_EQ(shown[4].leds, Leds(96, 0));
  EXPECT_GE(shown[4].us, resetUs);
  ASSERT_GE(shown.size(), 6u);
  const int next = static_cast<int>((resetUs - 100000) / 100000) + 1;
  EXPECT_EQ(shown[5].leds, OnTheSign(Bar(next % 90 + 1), sign)) << "the first frame after the restart";
}

class SerialBoards : public SerialReceiver, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(SerialBoards, ReceiveOnTheirUart) {
  // A part of the show on each board (USART1 on an ATmega32U4).
  const BoardCase& c = GetParam();
  std::vector<CFrame> frames = Export("--effect 1");
  frames.resize(40);
  frames.back().ms = 0;
  const CommandResult make = MakeReceiver(std::string("MCU=") + c.mcu);
  ASSERT_EQ(make.status, 0) << Contents(dir_ / "make.err");
  EXPECT_NE(make.out.find("runline_serial: 115200 baud, 117647 at F_CPU=16000000UL (+2.1 %)"),
            std::string::npos)
      << make.out;
  const std::vector<Sent> sent = AsSent(frames, 100000);
  EXPECT_TRUE(
      ShowsAsSent(Feed(ReceiverElf(), sent, Seconds(frames), std::string("--mcu ") + c.mcu + " --cs " + c.cs),
                  sent, kBaud));
}

INSTANTIATE_TEST_SUITE_P(SerialReceiver, SerialBoards, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<BoardCase>& info) { return info.param.mcu; });

TEST_F(SerialReceiver, SpiHzSetsTheChainsClock) {
  // The receiver sends as the example does (sign.h): at a quarter of the
  // default clock, each picture still shown at once.
  std::vector<CFrame> frames = Export("--effect 1");
  frames.resize(20);
  frames.back().ms = 0;
  ASSERT_EQ(MakeReceiver("SPI_HZ=2000000").status, 0) << Contents(dir_ / "make.err");
  const std::vector<Sent> sent = AsSent(frames, 100000);
  std::string figures;
  EXPECT_TRUE(ShowsAsSent(Feed(ReceiverElf(), sent, Seconds(frames), "--figures", &figures), sent, kBaud));
  EXPECT_NE(figures.find("# spi_hz 2000000\n"), std::string::npos) << figures;
}

TEST_F(SerialReceiver, MakeRefusesWhatCannotWork) {
  const struct {
    const char* settings;
    const char* message;
  } cases[] = {
      {"MCU=attiny85", "MCU=attiny85: an ATtiny85 has no UART"},
      {"MCU=atmega8", "MCU=atmega8: one of atmega328p atmega168 atmega2560 atmega32u4"},
      {"F_CPU=8000000UL", "BAUD=115200: the UART makes 111111 at F_CPU=8000000UL, -3.5 %"},
      {"BAUD=fast", "BAUD=fast: a number of bits a second"},
      {"BAUD=300", "BAUD=300: out of the UART's reach at F_CPU=16000000UL"},
      {"MODULES=33", "MODULES=33: one of 1 2"},
      {"INTENSITY=16", "INTENSITY=16: one of 0 1"},
      {"SPI_HZ=100000", "SPI_HZ must be F_CPU / 128 or more"},
  };
  for (const auto& c : cases) {
    const CommandResult r = MakeReceiver(c.settings);
    EXPECT_NE(r.status, 0) << c.settings;
    EXPECT_NE(Contents(dir_ / "make.err").find(c.message), std::string::npos)
        << c.settings << ": " << Contents(dir_ / "make.err");
    EXPECT_FALSE(fs::exists(ReceiverElf())) << c.settings;
  }
  // Other rates where the clock allows them; make flash as for the example.
  EXPECT_EQ(MakeReceiver("F_CPU=8000000UL BAUD=57600").status, 0) << Contents(dir_ / "make.err");
  const CommandResult fast = MakeReceiver("BAUD=250000");
  EXPECT_NE(fast.out.find("runline_serial: 250000 baud, 250000 at F_CPU=16000000UL (+0.0 %)"),
            std::string::npos)
      << fast.out;
  const CommandResult flash = RunCommand("make -s -n -C " + kReceiver + " O=" + (dir_ / "serial").string() +
                                         " MCU=atmega2560 PORT=/nonexistent/port flash");
  EXPECT_NE(flash.out.find("avrdude -p atmega2560 -c wiring -P /nonexistent/port -b 115200 -U flash:w:" +
                           (dir_ / "serial" / "runline_serial.hex").string() + ":i"),
            std::string::npos)
      << flash.out;
}

}  // namespace
}  // namespace runline::testing
