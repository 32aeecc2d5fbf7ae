// runline --send URL: the window's sign mirrored to a network LED
// controller as the window shows it. The pictures go to a LiveSender
// (live/output.h), whose thread does the sending, so the window never waits
// for the network; the first failure shows in the title bar and on stderr,
// and the show goes on.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

#include "live/output.h"
#include "window/form1.h"

namespace runline {

class LiveMirror {
 public:
  LiveMirror(TForm1& form, std::unique_ptr<live::LiveSender> sender);
  // Closes the stream (E1.31: the terminated packets) and says on stderr
  // what could not be sent.
  ~LiveMirror();
  LiveMirror(const LiveMirror&) = delete;
  LiveMirror& operator=(const LiveMirror&) = delete;

 private:
  TForm1& form_;
  std::unique_ptr<live::LiveSender> sender_;
  std::uint64_t sentPicture_ = 0;
};

// SIGINT and SIGTERM quit the application's event loop, so that what runs
// down with the window (a mirror's closing packets) still happens.
void QuitOnStopSignals(QObject* parent);

}  // namespace runline
