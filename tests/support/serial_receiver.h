// A board's end of the serial protocol for the tests, written from
// docs/serial-protocol.md (not from the senders): a pseudo-terminal the
// senders write to, and a decoder of its frames.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/led_receivers.h"

namespace runline::testing {

// A pseudo-terminal whose far end the sender opens through a link in
// `folder` (never a device of the machine's own), and a thread that reads
// what comes, with the time it came, until Stop.
class PtyCapture {
 public:
  explicit PtyCapture(const std::filesystem::path& folder);
  ~PtyCapture();
  PtyCapture(const PtyCapture&) = delete;
  PtyCapture& operator=(const PtyCapture&) = delete;

  // The link to the terminal, for serial://PATH.
  const std::filesystem::path& Path() const { return link_; }
  // The terminal's far end as the sender had set it when its first bytes
  // came: raw at this speed (baud).
  bool IsRawAt(int baud) const;
  // The terminal's far end now has the settings it had before the sender
  // opened it (echo, canonical input, its speed).
  bool IsAsBefore() const;
  // Closes our end, as a board unplugged: the sender's writes fail from now.
  void Unplug();
  std::size_t Bytes() const { return bytes_; }
  // Waits until nothing has come for `quiet`, then returns all that came.
  std::vector<CapturedDatagram> Stop(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

 private:
  void Run();

  int master_ = -1;
  int slave_ = -1;  // held open so that the terminal keeps its settings
  termios before_{}, atFirstBytes_{};
  std::atomic<bool> seen_{false};
  std::filesystem::path link_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> bytes_{0};
  std::chrono::milliseconds quiet_{300};
  std::vector<CapturedDatagram> got_;
  std::thread thread_;
};

// The frames in a stream of bytes: a marker, the length (96), the columns
// and the checksum; anything else is skipped byte by byte and counted.
class SerialDecoder {
 public:
  // The pictures the bytes complete, in order, each timed by its last
  // byte's arrival in ms after `zero`.
  std::vector<TimedPicture> Take(const std::vector<CapturedDatagram>& got, SteadyTime zero);
  std::size_t BadFrames() const { return bad_; }
  std::size_t SkippedBytes() const { return skipped_; }

 private:
  std::vector<std::uint8_t> pending_;
  std::size_t bad_ = 0, skipped_ = 0;
};

}  // namespace runline::testing
