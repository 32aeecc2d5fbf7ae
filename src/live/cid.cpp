#include "live/cid.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace runline::live {

namespace {

constexpr char kFileName[] = "e131-cid";

// A random (version 4) UUID.
Cid NewCid() {
  std::random_device random;
  Cid cid{};
  for (std::size_t i = 0; i < cid.size(); i += 4) {
    const std::uint32_t r = random();
    for (std::size_t k = 0; k < 4; ++k) cid[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  cid[6] = static_cast<std::uint8_t>((cid[6] & 0x0F) | 0x40);
  cid[8] = static_cast<std::uint8_t>((cid[8] & 0x3F) | 0x80);
  return cid;
}

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Each missing folder of `folder` made readable by the user only.
bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
  std::filesystem::path at;
  for (const auto& part : folder) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
    error = Reason(at.string(), errno);
    return false;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = folder.string() + " is not a folder";
    return false;
  }
  return true;
}

bool ReadCid(const std::filesystem::path& file, Cid& cid) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  char text[64] = {};
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  std::string_view view(text, static_cast<std::size_t>(n));
  while (!view.empty() && (view.back() == '\n' || view.back() == '\r' || view.back() == ' ')) {
    view.remove_suffix(1);
  }
  return ParseCid(view, cid);
}

// Written beside the file and linked into place, so that a reader never
// sees half a file and two programs starting at once keep the same CID.
bool StoreCid(const std::filesystem::path& file, Cid& cid, std::string& error) {
  std::string temp = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = Reason(file.parent_path().string(), errno);
    return false;
  }
  const std::string text = CidText(cid) + "\n";
  const bool written =
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  const int writeErr = errno;
  ::close(fd);
  bool ok = false;
  if (!written) {
    error = Reason(temp, writeErr);
  } else if (::link(temp.c_str(), file.c_str()) == 0) {
    ok = true;
  } else if (errno == EEXIST) {
    // Another one was there first, or an unreadable one is in the way.
    ok = ReadCid(file, cid) || ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) error = Reason(file.string(), errno);
  } else {
    error = Reason(file.string(), errno);
  }
  ::unlink(temp.c_str());
  return ok;
}

}  // namespace

std::filesystem::path ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "runline";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return {};
  return std::filesystem::path(home) / ".config" / "runline";
}

Cid InstallationCid(const std::filesystem::path& folder, std::string& warning) {
  Cid cid{};
  if (folder.empty()) {
    warning = "no home folder to keep the E1.31 source id in; a new one serves this run";
    return NewCid();
  }
  const std::filesystem::path file = folder / kFileName;
  if (ReadCid(file, cid)) return cid;
  cid = NewCid();
  std::string error;
  if (!MakeFolders(folder, error) || !StoreCid(file, cid, error)) {
    warning = "cannot keep the E1.31 source id (" + error + "); a new one serves this run";
  }
  return cid;
}

std::string CidText(const Cid& cid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < cid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[cid[i] >> 4];
    out += kHex[cid[i] & 15];
  }
  return out;
}

bool ParseCid(std::string_view text, Cid& cid) {
  if (text.size() != 36) return false;
  Cid out{};
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return false;
      continue;
    }
    auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  cid = out;
  return true;
}

}  // namespace runline::live
