// A live output's protocol: a picture in, the protocol's datagrams out over
// a transport (live/transport.h). LiveOutput (live/output.h) keeps what all
// protocols share (the strip's order, the repeats of a picture that stands,
// the failure report) and reaches the protocol through this only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "live/layout.h"
#include "live/packets.h"
#include "live/transport.h"
#include "live/url.h"
#include "matrix/columns.h"

namespace runline::live {

// The live output's settings as a command line gives them.
struct LiveSettings {
  LiveTarget target;
  PixelLayout layout;
  // Where E1.31's CID is kept (live/cid.h); empty: the user's config folder.
  std::filesystem::path configFolder;
};

// A picture as a link takes it: the sign's columns, and the same rendered
// in the strip's order, three bytes per pixel.
struct Picture {
  const Frame& frame;
  std::span<const std::uint8_t> rgb;
};

class PictureLink {
 public:
  explicit PictureLink(std::unique_ptr<Transport> transport);
  virtual ~PictureLink() = default;
  PictureLink(const PictureLink&) = delete;
  PictureLink& operator=(const PictureLink&) = delete;

  // One picture, sent now.
  virtual void Send(const Picture& picture) = 0;
  // The show ends on `last`, the picture sent last. A protocol that can say
  // so tells the controller, which then lets go at once instead of after its
  // time-out; the others send nothing.
  virtual void End(const Picture& last) = 0;

  // A link that keeps the pace of a slow line (a serial port) may hold the
  // newest picture back until the line is free: when it is due to go (none
  // when nothing waits), and sending it then.
  virtual std::optional<std::chrono::steady_clock::time_point> WaitingDue() const { return std::nullopt; }
  virtual void SendWaiting() {}

  // What went out and what was dropped, and why.
  const Transport& transport() const { return *transport_; }

 protected:
  // Hands a packetizer's datagrams to the transport.
  const DatagramSink& out() const { return out_; }

 private:
  std::unique_ptr<Transport> transport_;
  DatagramSink out_;
};

}  // namespace runline::live
