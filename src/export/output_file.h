// Output files that appear whole or not at all: written to a temporary file
// in the same folder and renamed into place.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace runline {

// The output could not be written; the message names the file.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AtomicFile {
 public:
  // Creates the temporary file next to `path`.
  explicit AtomicFile(std::string path);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  void Write(std::string_view data);
  // Gives the file the usual permissions and renames it into place.
  void Commit();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
};

// Refuses a path that can never be written (a folder, a missing folder),
// before any work is done.
void CheckOutputPath(const std::string& path);

}  // namespace runline
