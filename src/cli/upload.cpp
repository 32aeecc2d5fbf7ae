#include "cli/upload.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "live/serial_port.h"

namespace runline::cli {

namespace {

using board::Action;

// How long a wait for the board's bytes lasts at most, so that a cancel is
// seen soon; and how often a port that went away is looked for again.
constexpr int kReadSliceMs = 50;
constexpr int kReopenEveryMs = 100;

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The port as the uploader drives it. Where the modem lines cannot be
// driven, dropping them closes the port and raising them opens it again:
// a board behind a pseudo-terminal takes the open as its reset, and a real
// port drops DTR as it closes.
class Port {
 public:
  Port(std::string_view path, int baud)
      : path_(path), baud_(baud), port_(live::SerialPort::Open(path, baud)) {}

  void Do(const Action& a, board::Uploader& uploader) {
    switch (a.kind) {
      case Action::Kind::kSend:
        if (port_) port_->Write(a.bytes);
        return;
      case Action::Kind::kSetBaud:
        baud_ = a.baud;
        if (port_) port_->SetBaud(a.baud);
        return;
      case Action::Kind::kSetLines:
        SetLines(a.dtr, a.rts);
        return;
      case Action::Kind::kDiscardInput:
        if (port_) port_->DiscardInput();
        return;
      case Action::Kind::kWait:
        Wait(a.untilMs, uploader);
        return;
      case Action::Kind::kReopen:
        Reopen(a.baud, a.untilMs);
        return;
      default:
        return;
    }
  }

 private:
  void SetLines(bool dtr, bool rts) {
    if (port_ && !emulated_ && port_->SetLines(dtr, rts)) return;
    emulated_ = true;
    if (!dtr && port_) {
      port_->Close();
      port_.reset();
    } else if (dtr && !port_) {
      port_.emplace(live::SerialPort::Open(path_, baud_));
    }
  }

  void Wait(std::int64_t untilMs, board::Uploader& uploader) {
    const int ms = static_cast<int>(std::clamp<std::int64_t>(untilMs - NowMs(), 0, kReadSliceMs));
    if (!port_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    std::uint8_t bytes[512];
    const std::size_t n = port_->Read(bytes, ms);
    if (n > 0) uploader.Received(std::span(bytes, n), NowMs());
  }

  // The bootloader's port, which may be a new device that takes a moment
  // to appear under the same path.
  void Reopen(int baud, std::int64_t untilMs) {
    if (port_) port_->Close();
    port_.reset();
    baud_ = baud;
    for (;;) {
      try {
        port_.emplace(live::SerialPort::Open(path_, baud));
        return;
      } catch (const live::SerialPortError&) {
        if (NowMs() >= untilMs) throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kReopenEveryMs));
    }
  }

  std::string path_;
  int baud_;
  std::optional<live::SerialPort> port_;
  bool emulated_ = false;
};

UploadReport Run(Port& port, board::Uploader& uploader,
                 const std::function<void(const board::Progress&)>& progress,
                 const std::atomic<bool>* cancel) {
  const std::int64_t start = NowMs();
  board::Progress shown{board::Phase::kFailed, 1, 0};
  for (;;) {
    if (cancel && cancel->load()) uploader.Cancel();
    const Action& a = uploader.Next(NowMs());
    const board::Progress now = uploader.progress();
    if (progress && (now.phase != shown.phase || now.bytesDone != shown.bytesDone)) progress(now);
    shown = now;
    if (a.kind == Action::Kind::kFailed) throw UploadError(a.message);
    if (a.kind == Action::Kind::kDone) {
      return {uploader.answeredBaud(), uploader.signature(), now.bytesTotal, NowMs() - start};
    }
    try {
      port.Do(a, uploader);
    } catch (const live::SerialPortError& e) {
      if (!e.Gone()) throw UploadError(e.what());
      uploader.PortLost(e.what());
    }
  }
}

}  // namespace

UploadReport UploadToBoard(std::string_view path, const board::Board& board,
                           std::span<const std::uint8_t> image,
                           const std::function<void(const board::Progress&)>& progress,
                           const std::atomic<bool>* cancel) {
  board::Uploader uploader(board, image);
  std::optional<Port> port;
  try {
    port.emplace(path, board.bauds[0]);
  } catch (const live::SerialPortError& e) {
    throw UploadError(e.what());
  }
  return Run(*port, uploader, progress, cancel);
}

}  // namespace runline::cli
