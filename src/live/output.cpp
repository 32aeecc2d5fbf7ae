#include "live/output.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

#include "live/protocols.h"

namespace runline::live {

namespace {

// Checked before the renderer takes the matrix's memory: a matrix of
// 65535 x 65535 is refused, not allocated.
const PixelLayout& Checked(const PixelLayout& layout) {
  layout.Check();
  return layout;
}

std::unique_ptr<PictureLink> LinkFor(const LiveSettings& settings, std::string& warning) {
  if (!settings.target.protocol) throw std::invalid_argument("a live target without a protocol");
  return settings.target.protocol->makeLink(settings, warning);
}

}  // namespace

LiveOutput::LiveOutput(const LiveSettings& settings, std::string& warning)
    : target_(settings.target), renderer_(Checked(settings.layout)), link_(LinkFor(settings, warning)) {}

void LiveOutput::Send(const Frame& frame) {
  last_ = frame;
  link_->Send({*last_, renderer_.Render(*last_)});
  repeats_.Sent(Clock::now());
}

std::optional<LiveOutput::Clock::time_point> LiveOutput::RepeatDue() const {
  const std::optional<Clock::time_point> again = repeats_.Due();
  if (!again) return std::nullopt;
  const std::optional<Clock::time_point> waiting = link_->WaitingDue();
  return waiting ? std::min(*again, *waiting) : *again;
}

void LiveOutput::Repeat() {
  if (!last_) return;
  // Woken for a picture that waited for the line: it goes, as it is new.
  if (const auto waiting = link_->WaitingDue(); waiting && *waiting <= Clock::now()) {
    link_->SendWaiting();
    return;
  }
  link_->Send({*last_, renderer_.Render(*last_)});
  repeats_.Repeated(Clock::now());
}

void LiveOutput::Terminate() {
  if (last_) link_->End({*last_, renderer_.Render(*last_)});
}

std::optional<std::string> LiveOutput::TakeFirstFailure() {
  const Transport& transport = link_->transport();
  if (transport.Failures().empty()) return std::nullopt;
  if (!failureTold_) {
    failureTold_ = true;
    goneTold_ = transport.Gone();
    if (!goneTold_) return target_.Describe() + ": " + FailureText(transport.Failures().front().error);
  } else if (goneTold_ || !transport.Gone()) {
    return std::nullopt;
  }
  goneTold_ = true;
  return GoneReport();
}

bool LiveOutput::Gone() const { return link_->transport().Gone(); }

std::optional<std::string> LiveOutput::GoneReport() const {
  const Transport& transport = link_->transport();
  if (!transport.Gone()) return std::nullopt;
  return target_.Describe() + ": " + transport.GoneText() + ": " + FailureText(transport.GoneError());
}

std::vector<std::string> LiveOutput::FailureReport() const {
  const Transport& transport = link_->transport();
  std::vector<std::string> lines;
  const std::uint64_t all = transport.SentPackets() + transport.DroppedPackets();
  for (const Transport::Failure& f : transport.Failures()) {
    lines.push_back(target_.Describe() + ": " + std::to_string(f.count) + " of " + std::to_string(all) + " " +
                    std::string(transport.Unit()) + " not sent: " + FailureText(f.error));
  }
  return lines;
}

LiveSender::LiveSender(std::unique_ptr<LiveOutput> output) : output_(std::move(output)) {
  thread_ = std::thread([this] { Run(); });
}

LiveSender::~LiveSender() { Stop(); }

void LiveSender::Show(const Frame& frame) {
  {
    const std::lock_guard lock(mutex_);
    if (pending_.size() == kBacklog) pending_.pop_front();
    pending_.push_back(frame);
  }
  wake_.notify_one();
}

void LiveSender::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void LiveSender::Run() {
  // The host's thread takes the signals (Ctrl+C) and tells this one to stop.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);

  std::unique_lock lock(mutex_);
  for (;;) {
    if (!pending_.empty()) {
      const Frame frame = pending_.front();
      pending_.pop_front();
      lock.unlock();
      output_->Send(frame);
    } else if (stopping_) {
      break;
    } else if (const auto again = output_->RepeatDue()) {
      if (wake_.wait_until(lock, *again) != std::cv_status::timeout || !pending_.empty() || stopping_)
        continue;
      lock.unlock();
      output_->Repeat();
    } else {
      wake_.wait(lock);
      continue;
    }
    if (const auto failure = output_->TakeFirstFailure(); failure && onFirstFailure) onFirstFailure(*failure);
    lock.lock();
  }
  lock.unlock();
  output_->Terminate();
}

}  // namespace runline::live
