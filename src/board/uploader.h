// Writing an image into a board's flash through the bootloader it carries,
// without owning a port or a clock: the host tells the uploader what time
// it is and what arrived, and the uploader says what to do next (send
// bytes, set the baud, drive DTR and RTS, wait, open the bootloader's port
// anew). The same code runs under a blocking POSIX driver and under the
// page's asynchronous Web Serial.
//
//   Uploader u(board, image);
//   for (;;) {
//     const Action& a = u.Next(now);
//     switch (a.kind) { ... kWait: read until a.untilMs, u.Received(bytes, now) ... }
//   }
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/boards.h"

namespace runline::board {

class Protocol;
struct Exchange;

// What the host does next. After any kind but kWait, kDone and kFailed it
// does it at once and asks again.
struct Action {
  enum class Kind {
    kSend,          // write `bytes` to the port
    kSetBaud,       // set the line's rate to `baud`
    kSetLines,      // drive DTR and RTS (a port without them, a pseudo-terminal, goes on)
    kDiscardInput,  // drop what the port has received and not yet read
    kWait,          // hand over what arrives (Received) until `untilMs`, then ask again
    kReopen,        // close the port, open the bootloader's (maybe a new device) at `baud` by `untilMs`
    kDone,          // written, verified and the application started
    kFailed,        // `message` says why, in a person's words
  };
  Kind kind = Kind::kWait;
  std::vector<std::uint8_t> bytes;
  int baud = 0;
  bool dtr = false, rts = false;
  std::int64_t untilMs = 0;
  std::string message;
};

// Where the write is, for a host to show.
enum class Phase { kConnecting, kWriting, kVerifying, kLeaving, kDone, kFailed };

struct Progress {
  Phase phase = Phase::kConnecting;
  std::size_t bytesDone = 0;   // of the current phase's
  std::size_t bytesTotal = 0;  // the pages the image takes, in bytes
};

class Uploader {
 public:
  // `image` is the flash's bytes from address 0; it is copied.
  Uploader(const Board& board, std::span<const std::uint8_t> image);
  ~Uploader();
  Uploader(const Uploader&) = delete;
  Uploader& operator=(const Uploader&) = delete;

  // What to do now, `nowMs` being the host's clock in milliseconds (any
  // origin, never going back).
  const Action& Next(std::int64_t nowMs);
  // Bytes the port received.
  void Received(std::span<const std::uint8_t> bytes, std::int64_t nowMs);
  // The port went away (unplugged, or the bootloader's port never came
  // back): the write fails with "The port is gone: " and `why`.
  void PortLost(std::string_view why);
  // Stops at the next step; the board stays in its bootloader, and a new
  // write then succeeds.
  void Cancel();

  Progress progress() const { return progress_; }
  const Board& board() const { return board_; }
  // The baud the bootloader answered at (0 before it did), and the
  // signature it read out.
  int answeredBaud() const { return answeredBaud_; }
  std::array<std::uint8_t, 3> signature() const { return signature_; }
  // The bauds tried so far, as a message names them: "115 200 and 57 600".
  std::string BaudsTried() const;

 private:
  enum class Stage { kStart, kSync, kSignature, kWrite, kVerify, kLeave, kDone, kFailed };

  void Begin(std::int64_t nowMs);
  void SetStage(Stage stage, Phase phase, std::vector<Exchange> exchanges);
  void Fail(std::string message);
  void Finish();
  bool Step(std::int64_t nowMs);
  void QueueReset();
  void QueueTouch(std::int64_t nowMs);
  void StartSync();
  void ConfirmSync();
  void SendExchange(std::int64_t nowMs);
  void OnReply(std::span<const std::uint8_t> reply);
  void OnSilence();
  void OnStageDone();
  void CheckSignature();
  void NextPage();
  bool ComparePage();
  std::uint32_t PageAddress() const;
  std::span<const std::uint8_t> Page() const;
  std::size_t Pages() const;

  const Board& board_;
  std::vector<std::uint8_t> image_;  // padded with 0xFF to whole pages
  std::size_t imageBytes_;           // as given
  std::unique_ptr<Protocol> protocol_;
  Stage stage_ = Stage::kStart;
  Progress progress_;
  Action action_;
  // Host steps before the next exchange; a pause's wait counts from when
  // it comes up.
  struct Queued {
    Action action;
    int pauseMs = 0;
  };
  void Queue(Action::Kind kind, int pauseMs = 0);
  std::deque<Queued> queued_;
  bool pauseStarted_ = false;
  std::vector<Exchange> exchanges_;
  std::size_t exchangeIndex_ = 0;
  bool awaitingReply_ = false;
  std::int64_t deadlineMs_ = 0;
  std::vector<std::uint8_t> reply_;
  std::vector<std::uint8_t> payload_;  // what the stage's replies carried
  std::size_t baudIndex_ = 0;
  int syncAttempts_ = 0;
  bool syncConfirmed_ = false;
  bool leaveSent_ = false;
  std::size_t page_ = 0;
  int answeredBaud_ = 0;
  std::array<std::uint8_t, 3> signature_{};
  bool cancelled_ = false;
  std::string lost_;
};

}  // namespace runline::board
