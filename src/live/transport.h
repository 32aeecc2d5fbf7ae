// Where a protocol's datagrams leave for the controller. A transport sends
// each one at once or drops it, counting what it dropped and why: the show
// never waits for a network or a port. The UDP link (live/udp.h) is one; a
// serial port (live/serial.cpp) another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "live/packets.h"

namespace runline::live {

class Transport {
 public:
  struct Failure {
    int error = 0;  // errno
    std::uint64_t count = 0;
  };

  virtual ~Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Sends at once or drops it; false when it was dropped. `destination`
  // picks one of the transport's destinations (an E1.31 universe's
  // multicast group); 0 when it has one.
  virtual bool Send(std::size_t destination, Datagram datagram) = 0;

  // What the output counts in: "packets", "frames" for a serial port.
  virtual std::string_view Unit() const { return "packets"; }
  // Nothing more can go: the device went away (a port unplugged) or the
  // network is down, as `GoneText()` says, for the reason `GoneError()`
  // (an errno). A gone serial port drops every later frame.
  bool Gone() const { return goneError_ != 0; }
  int GoneError() const { return goneError_; }
  const std::string& GoneText() const { return goneText_; }

  std::uint64_t SentPackets() const { return sentPackets_; }
  std::uint64_t DroppedPackets() const { return droppedPackets_; }
  // The reasons datagrams were dropped, in the order they first came.
  const std::vector<Failure>& Failures() const { return failures_; }

 protected:
  Transport() = default;
  void CountSent() { ++sentPackets_; }
  void CountDropped(int error);
  void MarkGone(int error, std::string text) {
    goneError_ = error;
    goneText_ = std::move(text);
  }

 private:
  std::uint64_t sentPackets_ = 0, droppedPackets_ = 0;
  std::vector<Failure> failures_;
  int goneError_ = 0;
  std::string goneText_;
};

// "Connection refused" and the like; "the send buffer was full" for EAGAIN.
std::string FailureText(int error);

}  // namespace runline::live
