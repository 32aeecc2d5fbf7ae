// The sign on a network LED controller: a picture in, datagrams out.
//
//   LiveOutput: renders a picture in the strip's order and sends it through
//   the target's protocol (live/link.h), at once, from the caller's thread;
//   the picture that stands is due again 100 and 200 ms after it came, then
//   every 800 ms, so that a lost packet is mended and a controller that
//   leaves its live mode after a quiet spell keeps showing the sign.
//   LiveSender: the same on a thread of its own, for a host that must never
//   wait (the window): it hands a picture over and goes on. The thread sends
//   every picture in order; should it fall more than kBacklog pictures
//   behind, the oldest are left out, never the newest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live/layout.h"
#include "live/link.h"
#include "live/repeats.h"
#include "live/url.h"
#include "matrix/columns.h"

namespace runline::live {

class LiveOutput {
 public:
  // Resolves the host and checks that the sign's universes fit: LiveError
  // otherwise, before anything is sent. `warning` gets a line worth showing
  // (the CID could not be kept), or stays empty.
  LiveOutput(const LiveSettings& settings, std::string& warning);

  using Clock = std::chrono::steady_clock;

  // A new picture, sent now.
  void Send(const Frame& frame);
  // When the picture that stands is to be sent again (none before the
  // first), or the one a slow line held back is to go, if that is sooner.
  std::optional<Clock::time_point> RepeatDue() const;
  // Sends what is due: the picture held back, or the one that stands again.
  void Repeat();
  // Ends the protocol's stream on the last picture (PictureLink::End):
  // E1.31 sends it three times more, marked stream-terminated; DDP has no
  // such packet.
  void Terminate();
  // The first time packets could not be sent: a line saying where and why;
  // afterwards nothing, but for one line more when the output is gone.
  std::optional<std::string> TakeFirstFailure();
  // Nothing more can be sent (a serial port went away): a show may stop.
  bool Gone() const;
  // When it is gone, a line saying where and why.
  std::optional<std::string> GoneReport() const;

  // One line per reason packets were dropped, or none, counted in the
  // output's unit (packets, a serial port's frames).
  std::vector<std::string> FailureReport() const;

 private:
  LiveTarget target_;
  PixelRenderer renderer_;
  std::unique_ptr<PictureLink> link_;
  std::optional<Frame> last_;  // the picture sent last
  RepeatSchedule<Clock::time_point> repeats_;
  bool failureTold_ = false, goneTold_ = false;
};

class LiveSender {
 public:
  static constexpr std::size_t kBacklog = 8;

  explicit LiveSender(std::unique_ptr<LiveOutput> output);
  ~LiveSender();
  LiveSender(const LiveSender&) = delete;
  LiveSender& operator=(const LiveSender&) = delete;

  // Called on the sender's thread when a first packet could not be sent,
  // with a line saying why, and once more should the output be gone. Set
  // it before the first Show.
  std::function<void(const std::string&)> onFirstFailure;

  // The picture the sign shows now. Never waits for the network.
  void Show(const Frame& frame);
  // Sends the closing packets and ends the thread; later calls do nothing.
  void Stop();

  // After Stop: what was sent and dropped.
  const LiveOutput& output() const { return *output_; }

 private:
  void Run();

  std::unique_ptr<LiveOutput> output_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Frame> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace runline::live
