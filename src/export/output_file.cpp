#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "export/options.h"

namespace runline {

namespace {

// Writes reach the destination in pieces of this size.
constexpr std::size_t kBufferBytes = 64 * 1024;
// As the kernel, which gives up on a chain of symlinks after 40.
constexpr int kMaxLinks = 40;

std::string DirOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Message(const std::string& name, const std::string& what, int err) {
  return "cannot write " + Quoted(name) + ": " + what + (err ? std::string(": ") + std::strerror(err) : "");
}

// A wrong name is the user's typo; anything else is the output failing.
[[noreturn]] void Refuse(const std::string& name, const std::string& what, int err) {
  if (err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP || err == 0) {
    throw UsageError(Message(name, what, err));
  }
  throw OutputError(Message(name, what, err));
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "/proc/<our pid>/fd/N" (or a thread's): one of our own descriptors, which
// /dev/stdout, /dev/fd/N and /proc/self/fd/N all lead to.
std::optional<int> OwnDescriptor(std::string_view path) {
  const std::string self = "/proc/" + std::to_string(getpid()) + "/";
  if (path.substr(0, self.size()) != self) return std::nullopt;
  path.remove_prefix(self.size());
  if (path.substr(0, 5) == "task/") {
    path.remove_prefix(5);
    const auto slash = path.find('/');
    if (slash == std::string_view::npos || !AllDigits(path.substr(0, slash))) return std::nullopt;
    path.remove_prefix(slash + 1);
  }
  if (path.substr(0, 3) != "fd/" || !AllDigits(path.substr(3))) return std::nullopt;
  return std::atoi(std::string(path.substr(3)).c_str());
}

struct Destination {
  enum Kind { kReplace, kOpen, kDescriptor } kind = kReplace;
  std::string path;
  std::optional<struct stat> existing;  // kReplace: the file being replaced
  int fd = -1;                          // kDescriptor
};

// Follows the name through symlinks to what will be written.
Destination Resolve(const std::string& name) {
  if (name == "-") return {Destination::kDescriptor, name, std::nullopt, STDOUT_FILENO};
  if (name.empty() || name.back() == '/') Refuse(name, "not a file name", 0);
  std::string path = name;
  for (int links = 0; links <= kMaxLinks; ++links) {
    // The folder as the kernel sees it: /dev/fd and /proc/self lead into
    // /proc/<pid>, where our own descriptors can be recognised.
    const std::string dir = DirOf(path);
    std::unique_ptr<char, decltype(&std::free)> real(realpath(dir.c_str(), nullptr), &std::free);
    if (!real) Refuse(name, errno == ENOTDIR ? Quoted(dir) + " is not a folder" : "no such folder", errno);
    const std::string folder = real.get();
    path = (folder == "/" ? "" : folder) + "/" + BaseOf(path);
    if (const auto fd = OwnDescriptor(path)) return {Destination::kDescriptor, path, std::nullopt, *fd};

    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return {Destination::kReplace, path, std::nullopt, -1};
      Refuse(name, "cannot look at it", errno);
    }
    if (S_ISLNK(st.st_mode)) {
      // The kernel's own links (another process's descriptors) only open.
      if (path.rfind("/proc/", 0) == 0) return {Destination::kOpen, path, std::nullopt, -1};
      std::vector<char> link(PATH_MAX + 1);
      const ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
      if (n < 0) Refuse(name, "cannot read the link", errno);
      const std::string to(link.data(), static_cast<std::size_t>(n));
      path = to.front() == '/' ? to : folder + "/" + to;
      continue;
    }
    if (S_ISDIR(st.st_mode)) Refuse(name, "it is a folder", 0);
    if (S_ISREG(st.st_mode)) return {Destination::kReplace, path, st, -1};
    return {Destination::kOpen, path, std::nullopt, -1};
  }
  Refuse(name, "too many links", ELOOP);
}

mode_t CurrentUmask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}

}  // namespace

Output::Output(const std::string& name) : name_(name) {
  const Destination d = Resolve(name);
  switch (d.kind) {
    case Destination::kDescriptor: {
      struct stat st {};
      if (fstat(d.fd, &st) != 0) Fail("not an open descriptor", errno);
      if (S_ISDIR(st.st_mode)) Refuse(name, "it is a folder", 0);
      // Our own copy, so that closing it reports a late write error without
      // closing the descriptor we were given.
      fd_ = fcntl(d.fd, F_DUPFD_CLOEXEC, 3);
      if (fd_ < 0) Fail("cannot use the descriptor", errno);
      break;
    }
    case Destination::kOpen: {
      // A regular file reached through another process's descriptor is
      // rewritten, as a shell's ">" would.
      struct stat st {};
      const int trunc = stat(d.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? O_TRUNC : 0;
      fd_ = open(d.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | trunc);
      if (fd_ < 0) Fail("cannot open it", errno);
      break;
    }
    case Destination::kReplace: {
      target_ = d.path;
      replacing_ = true;
      if (d.existing) {
        hadFile_ = true;
        mode_ = d.existing->st_mode & 0777;
        uid_ = d.existing->st_uid;
        gid_ = d.existing->st_gid;
      }
      // A name near the file system's limit leaves no room for the suffix:
      // the temporary name takes only the start of it.
      const std::string pattern = DirOf(target_) + "/." + BaseOf(target_).substr(0, 200) + ".XXXXXX";
      std::vector<char> buf(pattern.begin(), pattern.end());
      buf.push_back('\0');
      fd_ = mkostemp(buf.data(), O_CLOEXEC);
      if (fd_ < 0) Fail("cannot create a temporary file beside it", errno);
      temp_.assign(buf.data());
      break;
    }
  }
  buffer_.reserve(kBufferBytes);
}

Output::~Output() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

void Output::Fail(const char* what, int err) const { throw OutputError(Message(name_, what, err)); }

bool Output::IsTerminal() const { return !replacing_ && isatty(fd_); }

void Output::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write failed", errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Output::Flush() {
  WriteAll(buffer_);
  buffer_.clear();
}

void Output::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferBytes) Flush();
  if (bytes.size() >= kBufferBytes) {
    WriteAll(bytes);
  } else {
    buffer_ += bytes;
  }
}

void Output::Commit() {
  Flush();
  if (replacing_) {
    // mkstemp makes the file private (0600). A replaced file keeps its
    // permission bits and, where we may, its owner and group; a new one gets
    // what the user's umask allows.
    mode_t mode = 0666 & ~CurrentUmask();
    if (hadFile_) {
      mode = mode_;
      if (fchown(fd_, uid_, gid_) != 0 && fchown(fd_, static_cast<uid_t>(-1), gid_) != 0) {
        // Not ours to give away: the file becomes the writer's, as with any
        // tool that replaces a file.
      }
    }
    if (fchmod(fd_, mode) != 0) Fail("cannot set permissions", errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail("write failed", errno);
  if (replacing_ && rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail("cannot rename the temporary file", errno);
  }
  committed_ = true;
}

}  // namespace runline
