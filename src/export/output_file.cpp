#include "export/output_file.h"

#include "export/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace runline {

namespace {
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

[[noreturn]] void Fail(const std::string& path, const char* what, int err) {
  throw OutputError("cannot write " + Quoted(path) + ": " + what + ": " + std::strerror(err));
}

mode_t CurrentUmask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}
}  // namespace

void CheckOutputPath(const std::string& path) {
  struct stat st {};
  if (path.empty() || path.back() == '/') throw OutputError("cannot write " + Quoted(path) + ": not a file name");
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw OutputError("cannot write " + Quoted(path) + ": it is a folder");
  }
  const std::string dir = DirOf(path);
  if (stat(dir.c_str(), &st) != 0) Fail(path, "no such folder", errno);
  if (!S_ISDIR(st.st_mode)) throw OutputError("cannot write " + Quoted(path) + ": " + Quoted(dir) + " is not a folder");
  if (access(dir.c_str(), W_OK | X_OK) != 0) Fail(path, "folder not writable", errno);
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  CheckOutputPath(path_);
  // A name near the file system's limit leaves no room for the suffix: the
  // temporary name takes only the start of it.
  std::string pattern = DirOf(path_) + "/." + BaseOf(path_).substr(0, 200) + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  fd_ = mkstemp(buf.data());
  if (fd_ < 0) Fail(path_, "cannot create a temporary file", errno);
  temp_.assign(buf.data());
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

void AtomicFile::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path_, "write failed", errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AtomicFile::Commit() {
  // mkstemp makes the file private (0600); an ordinary output file gets what
  // the user's umask allows.
  if (fchmod(fd_, 0666 & ~CurrentUmask()) != 0) Fail(path_, "cannot set permissions", errno);
  if (close(fd_) != 0) {
    fd_ = -1;
    Fail(path_, "write failed", errno);
  }
  fd_ = -1;
  if (rename(temp_.c_str(), path_.c_str()) != 0) Fail(path_, "cannot rename the temporary file", errno);
  committed_ = true;
}

}  // namespace runline
