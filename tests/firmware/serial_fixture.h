// The serial receiver tests' fixture: the receiver (firmware/serial) built
// with make, frames made by the tests' own encoder (support/serial_frame,
// from docs/serial-protocol.md) fed to the board's UART at the line's pace
// by the MAX7219 chain model, and what the sign should show of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/max7219_fixture.h"
#include "support/serial_frame.h"

namespace runline::testing {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kReceiver = RUNLINE_SOURCE_DIR "/firmware/serial";
constexpr long long kBaud = 115200;
// A frame on the line: 101 bytes of 10 bits.
constexpr long long kFrameUs = 101 * 10 * 1000000LL / kBaud;
// The sign shows a good frame at once: its computing and sending take
// about 1.5 ms after the last byte (measured below).
constexpr long long kAtOnceUs = 3000;

// Bytes that start on the line at a time (or when the bytes before are out).
struct Sent {
  long long us = 0;
  Bytes bytes;
};

// The frames a live sender sends of a show from `startUs`: each picture
// when it comes, and a standing one again 100 and 200 ms after and then
// every 800 ms; while the line is busy, a picture that a newer one replaces
// before the line is free is left out, so that the sender never falls
// behind the show.
inline std::vector<Sent> AsSent(const std::vector<CFrame>& frames, long long startUs,
                                long long baud = kBaud) {
  const long long frameUs = 101 * 10 * 1000000 / baud;
  std::vector<Sent> sent;
  long long t = startUs, free = 0;
  for (const CFrame& f : frames) {
    const long long next = t + (f.ms ? f.ms : 2000) * 1000LL;
    for (long long again = 0; t + again < next; again += again == 0 || again == 100000 ? 100000 : 800000) {
      const long long at = std::max(t + again, free);
      if (at >= next) break;
      sent.push_back({at, SerialFrame(f.frame)});
      free = at + frameUs;
    }
    t = next;
  }
  return sent;
}

// Whether the sign showed each sent picture (a picture sent again, or the
// same as the one before, merges into it) in order, each within kAtOnceUs
// of its frame's last byte, at full brightness.
inline ::testing::AssertionResult ShowsAsSent(const std::vector<Shown>& shown, const std::vector<Sent>& sent,
                                              long long baud, std::string* figures = nullptr) {
  const Sign sign;
  std::size_t k = 0;  // shown[0]: dark, as the board starts
  long long worst = 0, sum = 0;
  Leds last = Leds(96, 0);
  for (const Sent& s : sent) {
    Frame frame{};
    std::copy(s.bytes.begin() + 3, s.bytes.begin() + 99, frame.begin());
    const Leds leds = OnTheSign(frame, sign);
    if (leds == last) continue;
    last = leds;
    if (++k >= shown.size()) {
      return ::testing::AssertionFailure() << "the sign stopped after " << k - 1 << " pictures";
    }
    if (shown[k].leds != leds) {
      return ::testing::AssertionFailure() << "picture " << k << ", sent at " << s.us << " us, showed\n  "
                                           << Hex(shown[k].leds) << "\nfor\n  " << Hex(leds);
    }
    const long long late = shown[k].doneUs - (s.us + 101 * 10 * 1000000 / baud);
    if (late < 0 || late > kAtOnceUs || shown[k].intensity != 4) {
      return ::testing::AssertionFailure() << "picture " << k << " done " << late << " us after its last byte"
                                           << " at intensity " << shown[k].intensity;
    }
    worst = std::max(worst, late), sum += late;
  }
  if (figures) {
    *figures = std::to_string(k) + " pictures shown, " + std::to_string(sum / static_cast<long long>(k)) +
               " us after the last byte on average, " + std::to_string(worst) + " us at most";
  }
  return ::testing::AssertionSuccess();
}

class SerialReceiver : public Max7219 {
 protected:
  CommandResult MakeReceiver(const std::string& settings, const std::string& out = "serial") {
    return RunCommand(
        "make -s -C " + kReceiver + " O=" + (dir_ / out).string() + " CFLAGS=-Werror " + settings,
        dir_ / "make.err");
  }
  fs::path ReceiverElf(const std::string& out = "serial") const { return dir_ / out / "runline_serial.elf"; }

  // Runs the receiver with these bytes on its UART.
  std::vector<Shown> Feed(const fs::path& elf, const std::vector<Sent>& sent, int seconds,
                          const std::string& chain = "", std::string* figures = nullptr) {
    std::ofstream uart(dir_ / "uart.txt");
    for (const Sent& s : sent) {
      uart << s.us << ' ';
      for (std::uint8_t b : s.bytes) uart << Hex({b});
      uart << '\n';
    }
    uart.close();
    return Run(elf, chain + " " + Sign().Chain() + " --uart " + (dir_ / "uart.txt").string(), seconds,
               figures);
  }
};

}  // namespace runline::testing
