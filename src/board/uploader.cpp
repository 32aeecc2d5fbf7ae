#include "board/uploader.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "board/protocol.h"

namespace runline::board {

namespace {

// The boards' auto-reset: DTR and RTS low this long, then high, and this
// long for the bootloader to start listening.
constexpr int kResetLowMs = 250;
constexpr int kResetSettleMs = 50;
// Sync commands sent at one baud before the next is tried: two seconds,
// for a bootloader that flashes its LED before it listens.
constexpr int kSyncAttempts = 10;
// How long the replies to earlier sync commands may take to come after the
// first that was answered.
constexpr int kSyncSettleMs = 50;
// How long the last command may take to reach the board after it is sent.
constexpr int kLeaveSettleMs = 20;
// The 1200-baud touch: the rate held this long before the lines drop, and
// how long the bootloader's port may take to come back.
constexpr int kTouchBaud = 1200;
constexpr int kTouchHoldMs = 100;
constexpr int kReopenMs = 8000;
// The application resets 120 ms after the touch: its port is gone by then.
constexpr int kTouchResetMs = 500;
// Optiboot's rate: a STK500v1 bootloader answering slower is the older
// ATmegaBOOT, which leaves otherwise.
constexpr int kOptibootBaud = 115200;

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// "115 200", as a person reads a rate.
std::string Rate(int baud) {
  std::string digits = std::to_string(baud);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
    digits.insert(static_cast<std::size_t>(i), " ");
  return digits;
}

}  // namespace

Uploader::Uploader(const Board& board, std::span<const std::uint8_t> image)
    : board_(board), image_(image.begin(), image.end()), imageBytes_(image.size()) {
  const std::size_t page = static_cast<std::size_t>(board_.pageBytes);
  image_.resize((image_.size() + page - 1) / page * page, 0xFF);
  progress_.bytesTotal = image_.size();
}

Uploader::~Uploader() = default;

void Uploader::Queue(Action::Kind kind, int pauseMs) {
  Queued q;
  q.action.kind = kind;
  q.pauseMs = pauseMs;
  queued_.push_back(std::move(q));
}

const Action& Uploader::Next(std::int64_t nowMs) {
  while (Step(nowMs)) {
  }
  return action_;
}

// One move of the machine: false once `action_` is what the host does now.
bool Uploader::Step(std::int64_t nowMs) {
  if (stage_ == Stage::kDone || stage_ == Stage::kFailed) return false;
  if (!lost_.empty()) {
    Fail("The port is gone: " + lost_);
    return false;
  }
  if (cancelled_) {
    Fail("Cancelled: the board waits in its bootloader, and the next write goes ahead.");
    return false;
  }
  if (stage_ == Stage::kStart) {
    Begin(nowMs);
    return true;
  }
  if (!queued_.empty()) {
    Queued& q = queued_.front();
    if (q.action.kind != Action::Kind::kWait) {
      action_ = std::move(q.action);
      queued_.pop_front();
      return false;
    }
    if (!pauseStarted_) q.action.untilMs = nowMs + q.pauseMs;
    pauseStarted_ = nowMs < q.action.untilMs;
    if (!pauseStarted_) {
      queued_.pop_front();
      return true;
    }
    action_ = q.action;
    return false;
  }
  if (awaitingReply_) {
    if (nowMs < deadlineMs_) {
      action_ = Action{};
      action_.untilMs = deadlineMs_;
      return false;
    }
    OnSilence();
    return true;
  }
  if (exchangeIndex_ < exchanges_.size()) {
    SendExchange(nowMs);
    return false;
  }
  OnStageDone();
  return true;
}

void Uploader::Begin(std::int64_t nowMs) {
  if (imageBytes_ > board_.flashBytes) {
    Fail("The image takes " + std::to_string(imageBytes_) + " bytes; the " + std::string(board_.title) +
         " has room for " + std::to_string(board_.flashBytes) + ".");
    return;
  }
  switch (board_.protocol) {
    case BootProtocol::kStk500v1:
      protocol_ = MakeStk500v1(false);
      break;
    case BootProtocol::kStk500v2:
      protocol_ = MakeStk500v2();
      break;
    case BootProtocol::kAvr109:
      protocol_ = MakeAvr109();
      QueueTouch(nowMs);
      StartSync();
      return;
  }
  QueueReset();
  StartSync();
}

void Uploader::QueueReset() {
  Queue(Action::Kind::kSetBaud);
  queued_.back().action.baud = board_.bauds[baudIndex_];
  Queue(Action::Kind::kSetLines);
  Queue(Action::Kind::kWait, kResetLowMs);
  Queue(Action::Kind::kSetLines);
  queued_.back().action.dtr = queued_.back().action.rts = true;
  Queue(Action::Kind::kWait, kResetSettleMs);
  Queue(Action::Kind::kDiscardInput);
}

// The application's USB code takes 1200 baud and DTR dropping as the sign
// to start the bootloader, which comes back as a port of its own.
void Uploader::QueueTouch(std::int64_t nowMs) {
  Queue(Action::Kind::kSetBaud);
  queued_.back().action.baud = kTouchBaud;
  Queue(Action::Kind::kWait, kTouchHoldMs);
  Queue(Action::Kind::kSetLines);
  Queue(Action::Kind::kWait, kTouchResetMs);
  Queue(Action::Kind::kReopen);
  queued_.back().action.baud = board_.bauds[0];
  queued_.back().action.untilMs = nowMs + kTouchHoldMs + kTouchResetMs + kReopenMs;
  Queue(Action::Kind::kDiscardInput);
}

void Uploader::SetStage(Stage stage, Phase phase, std::vector<Exchange> exchanges) {
  stage_ = stage;
  progress_.phase = phase;
  exchanges_ = std::move(exchanges);
  exchangeIndex_ = 0;
  payload_.clear();
}

// A bootloader that started late may answer several sync commands at once:
// once the replies have come, the rest are dropped and one more sync shows
// that each reply now follows its command.
void Uploader::ConfirmSync() {
  syncConfirmed_ = true;
  Queue(Action::Kind::kWait, kSyncSettleMs);
  Queue(Action::Kind::kDiscardInput);
  syncAttempts_ = 0;
  SetStage(Stage::kSync, Phase::kConnecting, {protocol_->Sync()});
}

void Uploader::StartSync() {
  syncConfirmed_ = false;
  syncAttempts_ = 0;
  SetStage(Stage::kSync, Phase::kConnecting, {protocol_->Sync()});
}

void Uploader::SendExchange(std::int64_t nowMs) {
  const Exchange& e = exchanges_[exchangeIndex_];
  action_ = Action{};
  action_.kind = Action::Kind::kSend;
  action_.bytes = e.request;
  reply_.clear();
  awaitingReply_ = true;
  deadlineMs_ = nowMs + e.timeoutMs;
  // A command that expects no reply is done once sent.
  if (e.replyLength(reply_) == 0) OnReply(reply_);
}

void Uploader::Received(std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
  (void)nowMs;
  if (!awaitingReply_ || stage_ == Stage::kDone || stage_ == Stage::kFailed) return;
  reply_.insert(reply_.end(), bytes.begin(), bytes.end());
  const Exchange& e = exchanges_[exchangeIndex_];
  std::size_t need = e.replyLength(reply_);
  // A length read from a header may ask for more than the header.
  while (reply_.size() >= need) {
    const std::size_t whole = e.replyLength(std::span(reply_).first(need));
    if (whole <= need) {
      OnReply(std::span(reply_).first(need));
      return;
    }
    need = whole;
  }
}

void Uploader::OnReply(std::span<const std::uint8_t> reply) {
  const Exchange& e = exchanges_[exchangeIndex_];
  awaitingReply_ = false;
  if (!reply.empty() && (!e.accept(reply) || e.payloadAt + e.payloadBytes > reply.size())) {
    OnSilence();
    return;
  }
  const auto payload = reply.empty() ? reply : reply.subspan(e.payloadAt, e.payloadBytes);
  payload_.insert(payload_.end(), payload.begin(), payload.end());
  ++exchangeIndex_;
}

void Uploader::Fail(std::string message) {
  stage_ = Stage::kFailed;
  progress_.phase = Phase::kFailed;
  queued_.clear();
  action_ = Action{};
  action_.kind = Action::Kind::kFailed;
  action_.message = std::move(message);
}

void Uploader::PortLost(std::string_view why) {
  lost_ = why.empty() ? "was the board unplugged?" : std::string(why);
}

void Uploader::Cancel() { cancelled_ = true; }

std::string Uploader::BaudsTried() const {
  std::string tried;
  for (std::size_t i = 0; i <= baudIndex_ && i < board_.bauds.size(); ++i) {
    if (board_.bauds[i] == 0) break;
    if (i > 0) tried += " and ";
    tried += Rate(board_.bauds[i]);
  }
  return tried;
}

// No reply, or not the one expected.
void Uploader::OnSilence() {
  awaitingReply_ = false;
  if (stage_ != Stage::kSync) {
    std::string where = stage_ == Stage::kSignature ? "reading the signature"
                        : stage_ == Stage::kWrite   ? "writing"
                        : stage_ == Stage::kVerify  ? "verifying"
                                                    : "leaving";
    if (stage_ == Stage::kWrite || stage_ == Stage::kVerify) where += " at " + Hex(PageAddress(), 4);
    Fail("The bootloader stopped answering while " + where + ": was the board unplugged or reset?");
    return;
  }
  if (++syncAttempts_ < kSyncAttempts) {
    Queue(Action::Kind::kDiscardInput);
    return;
  }
  if (baudIndex_ + 1 < board_.bauds.size() && board_.bauds[baudIndex_ + 1] != 0) {
    ++baudIndex_;
    QueueReset();
    StartSync();
    return;
  }
  Fail("No bootloader answered at " + BaudsTried() +
       " baud: is another program using the port? is it the right board?");
}

void Uploader::OnStageDone() {
  switch (stage_) {
    case Stage::kSync:
      if (!syncConfirmed_) {
        ConfirmSync();
        return;
      }
      answeredBaud_ = board_.protocol == BootProtocol::kAvr109 ? 0 : board_.bauds[baudIndex_];
      if (board_.protocol == BootProtocol::kStk500v1)
        protocol_ = MakeStk500v1(answeredBaud_ != kOptibootBaud);
      {
        std::vector<Exchange> talk = protocol_->Enter();
        for (Exchange& e : protocol_->ReadSignature()) talk.push_back(std::move(e));
        SetStage(Stage::kSignature, Phase::kConnecting, std::move(talk));
      }
      return;
    case Stage::kSignature:
      CheckSignature();
      return;
    case Stage::kWrite:
    case Stage::kVerify:
      NextPage();
      return;
    default:
      // The last bytes may need no reply: they reach the board before the
      // host closes the port.
      if (!leaveSent_) {
        leaveSent_ = true;
        Queue(Action::Kind::kWait, kLeaveSettleMs);
        return;
      }
      Finish();
      return;
  }
}

void Uploader::CheckSignature() {
  signature_ = protocol_->SignatureOf(payload_);
  if (signature_ != board_.signature) {
    Fail("The chip on the board is " + ChipOfSignature(signature_) + ", not the " + std::string(board_.chip) +
         " of the " + std::string(board_.title) + ": is it the right board?");
    return;
  }
  page_ = 0;
  progress_.bytesDone = 0;
  if (Pages() == 0) {
    SetStage(Stage::kLeave, Phase::kLeaving, protocol_->Leave());
    return;
  }
  SetStage(Stage::kWrite, Phase::kWriting, protocol_->WritePage(PageAddress(), Page()));
}

// After a page written or read back: the next, or the next phase.
void Uploader::NextPage() {
  if (stage_ == Stage::kVerify && !ComparePage()) return;
  progress_.bytesDone += Page().size();
  if (++page_ < Pages()) {
    SetStage(stage_, progress_.phase,
             stage_ == Stage::kWrite ? protocol_->WritePage(PageAddress(), Page())
                                     : protocol_->ReadPage(PageAddress(), Page().size()));
    return;
  }
  page_ = 0;
  progress_.bytesDone = 0;
  if (stage_ == Stage::kWrite) {
    SetStage(Stage::kVerify, Phase::kVerifying, protocol_->ReadPage(PageAddress(), Page().size()));
  } else {
    progress_.bytesDone = progress_.bytesTotal;
    SetStage(Stage::kLeave, Phase::kLeaving, protocol_->Leave());
  }
}

bool Uploader::ComparePage() {
  const auto page = Page();
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (i < payload_.size() && payload_[i] == page[i]) continue;
    const std::uint8_t read = i < payload_.size() ? payload_[i] : 0;
    Fail("Verify failed at address " + Hex(PageAddress() + static_cast<std::uint32_t>(i), 4) + ": wrote " +
         Hex(page[i], 2) + ", read " + Hex(read, 2) + ".");
    return false;
  }
  return true;
}

void Uploader::Finish() {
  stage_ = Stage::kDone;
  progress_.phase = Phase::kDone;
  progress_.bytesDone = progress_.bytesTotal;
  action_ = Action{};
  action_.kind = Action::Kind::kDone;
}

std::size_t Uploader::Pages() const { return image_.size() / static_cast<std::size_t>(board_.pageBytes); }

std::uint32_t Uploader::PageAddress() const { return static_cast<std::uint32_t>(page_) * board_.pageBytes; }

std::span<const std::uint8_t> Uploader::Page() const {
  return std::span(image_).subspan(PageAddress(), static_cast<std::size_t>(board_.pageBytes));
}

}  // namespace runline::board
