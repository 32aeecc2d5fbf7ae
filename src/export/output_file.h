// Where runline-export's bytes go: a sink the formats stream into as they
// encode, so that memory does not grow with the length of the output, and
// the destination named by -o behind it.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "encode/byte_sink.h"

namespace runline {

// The output could not be written (exit status 1); the message names the
// file. A name that can never be written is bad input, a UsageError.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The destination of -o, opened before any work so that a wrong name is
// refused at once. Writes like the usual tools:
//   - a regular file, or a name that does not exist yet, is written to a
//     temporary file beside it and renamed into place on Commit: it appears
//     whole or not at all, with the replaced file's permission bits and,
//     where we may, its owner;
//   - a symlink is followed: the file it points to is replaced, the link stays;
//   - anything else (a FIFO, a device, /dev/stdout, /dev/fd/N) is opened and
//     written directly; a descriptor of this process named through /dev/fd
//     or /proc is written as it is, at its offset, like "-";
//   - "-" is standard output; a folder is refused.
class Output : public ByteSink {
 public:
  explicit Output(const std::string& name);
  // Without Commit (an error on the way): the temporary file is removed.
  ~Output() override;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view bytes) override;
  // Writes out what is buffered and puts a replaced file into place.
  void Commit();
  // Standard output or another descriptor we were given is a terminal.
  bool IsTerminal() const;

 private:
  void Flush();
  void WriteAll(std::string_view bytes);
  [[noreturn]] void Fail(const char* what, int err) const;

  std::string name_;    // as the user gave it, for messages
  std::string target_;  // the regular file to replace, symlinks followed
  std::string temp_;    // its temporary file, until renamed
  bool replacing_ = false;
  bool hadFile_ = false;  // target_ existed: keep its mode and owner
  mode_t mode_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int fd_ = -1;
  std::string buffer_;
  bool committed_ = false;
};

}  // namespace runline
