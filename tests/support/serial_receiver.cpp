#include "support/serial_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace runline::testing {

namespace fs = std::filesystem;

PtyCapture::PtyCapture(const fs::path& folder) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const char* name = ::ptsname(master_);
  if (!name) throw std::runtime_error("no pseudo-terminal name");
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0 || ::tcgetattr(slave_, &before_) != 0)
    throw std::runtime_error("no pseudo-terminal's slave");
  link_ = folder / "ttyBOARD";
  fs::create_symlink(name, link_);
  thread_ = std::thread([this] { Run(); });
}

PtyCapture::~PtyCapture() {
  Stop(std::chrono::milliseconds(0));
  Unplug();
  if (slave_ >= 0) ::close(slave_);
  std::error_code ignored;
  fs::remove(link_, ignored);
}

bool PtyCapture::IsRawAt(int baud) const {
  if (!seen_) return false;
  const termios& tty = atFirstBytes_;
  const speed_t speed = baud == 57600 ? B57600 : baud == 115200 ? B115200 : baud == 2000000 ? B2000000 : B0;
  return !(tty.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(tty.c_oflag & OPOST) &&
         !(tty.c_iflag & (ICRNL | IXON | INLCR | ISTRIP)) && (tty.c_cflag & CSIZE) == CS8 &&
         !(tty.c_cflag & (PARENB | CSTOPB)) && speed != B0 && cfgetospeed(&tty) == speed;
}

bool PtyCapture::IsAsBefore() const {
  termios now{};
  if (::tcgetattr(slave_, &now) != 0) return false;
  return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_cflag == before_.c_cflag &&
         now.c_lflag == before_.c_lflag && cfgetospeed(&now) == cfgetospeed(&before_);
}

void PtyCapture::Unplug() {
  stop_ = true;
  quiet_ = std::chrono::milliseconds(0);
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

std::vector<CapturedDatagram> PtyCapture::Stop(std::chrono::milliseconds quiet) {
  quiet_ = quiet;
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return std::move(got_);
}

void PtyCapture::Run() {
  std::uint8_t buffer[4096];
  SteadyTime last = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    const SteadyTime now = std::chrono::steady_clock::now();
    if (ready > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        if (!seen_ && ::tcgetattr(slave_, &atFirstBytes_) == 0) seen_ = true;
        got_.push_back({now, std::vector<std::uint8_t>(buffer, buffer + n)});
        bytes_ += static_cast<std::size_t>(n);
        last = now;
        continue;
      }
    }
    if (stop_ && now - last >= quiet_) return;
  }
}

namespace {

constexpr std::size_t kColumns = 96;
constexpr std::size_t kFrame = 2 + 1 + kColumns + 2;

// CRC-16/MCRF4XX, as the protocol's document gives it.
std::uint16_t Mcrf4xx(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

}  // namespace

std::vector<TimedPicture> SerialDecoder::Take(const std::vector<CapturedDatagram>& got, SteadyTime zero) {
  std::vector<TimedPicture> pictures;
  for (const CapturedDatagram& chunk : got) {
    pending_.insert(pending_.end(), chunk.bytes.begin(), chunk.bytes.end());
    std::size_t at = 0;
    while (pending_.size() - at >= 3) {
      if (pending_[at] != 0xA5 || pending_[at + 1] != 0x5A || pending_[at + 2] != kColumns) {
        if (pending_[at] == 0xA5 && pending_[at + 1] == 0x5A) ++bad_;
        ++skipped_;
        ++at;
        continue;
      }
      if (pending_.size() - at < kFrame) break;
      const std::span<const std::uint8_t> frame(pending_.data() + at, kFrame);
      const std::uint16_t crc = static_cast<std::uint16_t>(frame[kFrame - 2] | frame[kFrame - 1] << 8);
      if (crc != Mcrf4xx(frame.subspan(2, 1 + kColumns))) {
        ++bad_;
        ++skipped_;
        ++at;
        continue;
      }
      TimedPicture p;
      p.t = std::chrono::duration<double, std::milli>(chunk.at - zero).count();
      for (std::size_t c = 0; c < kColumns; ++c) p.frame[c] = frame[3 + c];
      pictures.push_back(p);
      at += kFrame;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return pictures;
}

}  // namespace runline::testing
