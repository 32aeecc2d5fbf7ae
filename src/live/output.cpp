#include "live/output.h"

#include <pthread.h>

#include <csignal>

#include "live/cid.h"

namespace runline::live {

namespace {

constexpr char kSourceName[] = "runline";

std::vector<std::string> GroupsOf(const LiveTarget& target, std::size_t universes) {
  std::vector<std::string> groups;
  if (target.multicast) {
    for (std::size_t u = 0; u < universes; ++u)
      groups.push_back(MulticastGroupOf(target.firstUniverse + static_cast<int>(u)));
  }
  return groups;
}

std::size_t UniversesFor(const LiveSettings& s) {
  if (s.target.protocol != Protocol::kE131) return 0;
  const std::size_t channels = 3 * s.layout.PixelCount();
  const std::size_t count =
      (channels + E131Packetizer::kChannelsPerUniverse - 1) / E131Packetizer::kChannelsPerUniverse;
  const int last = s.target.firstUniverse + static_cast<int>(count) - 1;
  if (last > kMaxUniverse) {
    throw LiveError(s.target.Describe() + ": the sign takes " + std::to_string(count) + " universes, " +
                    std::to_string(s.target.firstUniverse) + " to " + std::to_string(last) +
                    ", past the last one, " + std::to_string(kMaxUniverse));
  }
  return count;
}

}  // namespace

LiveOutput::LiveOutput(const LiveSettings& settings, std::string& warning)
    : target_(settings.target),
      renderer_(settings.layout),
      link_(settings.target, GroupsOf(settings.target, UniversesFor(settings))) {
  if (target_.protocol == Protocol::kDdp) {
    ddp_.emplace();
  } else {
    const std::filesystem::path folder =
        settings.configFolder.empty() ? ConfigFolder() : settings.configFolder;
    const Cid cid = InstallationCid(folder, warning);
    e131_.emplace(cid, kSourceName, target_.firstUniverse, 3 * settings.layout.PixelCount());
  }
}

void LiveOutput::SendPixels(std::span<const std::uint8_t> rgb, bool terminated) {
  const DatagramSink send = [this](std::size_t destination, Datagram d) { link_.Send(destination, d); };
  if (ddp_) {
    ddp_->Packets(rgb, send);
  } else {
    e131_->Packets(rgb, terminated, send);
  }
}

void LiveOutput::Send(const Frame& frame) {
  last_ = frame;
  repeats_ = 0;
  SendLast();
}

std::optional<LiveOutput::Clock::time_point> LiveOutput::RepeatDue() const {
  if (!last_) return std::nullopt;
  return sentAt_ + (repeats_ < 2 ? kFirstRepeats : kKeepAlive);
}

void LiveOutput::Repeat() {
  if (!last_) return;
  ++repeats_;
  SendLast();
}

void LiveOutput::SendLast() {
  SendPixels(renderer_.Render(*last_), false);
  sentAt_ = Clock::now();
}

void LiveOutput::Terminate() {
  if (!e131_ || !last_) return;
  const std::span<const std::uint8_t> rgb = renderer_.Render(*last_);
  for (int i = 0; i < 3; ++i) SendPixels(rgb, true);
}

std::optional<std::string> LiveOutput::TakeFirstFailure() {
  if (failureTold_ || link_.Failures().empty()) return std::nullopt;
  failureTold_ = true;
  return target_.Describe() + ": " + FailureText(link_.Failures().front().error);
}

std::vector<std::string> LiveOutput::FailureReport() const {
  std::vector<std::string> lines;
  const std::uint64_t all = link_.SentPackets() + link_.DroppedPackets();
  for (const UdpLink::Failure& f : link_.Failures()) {
    lines.push_back(target_.Describe() + ": " + std::to_string(f.count) + " of " + std::to_string(all) +
                    " packets not sent: " + FailureText(f.error));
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
