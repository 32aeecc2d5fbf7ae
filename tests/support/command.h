// Test support: a command run in a shell, as a user or a script runs it.
#pragma once

#include <filesystem>
#include <string>

namespace runline::testing {

struct CommandResult {
  int status = -1;  // the exit status; -1 when killed by a signal or not started
  std::string out;  // everything written to standard output
  std::string err;  // standard error, when captured
};

// Runs `cmd` through /bin/sh. With `errFile`, standard error goes there and
// comes back in `err`; the file is left in place.
CommandResult RunCommand(const std::string& cmd, const std::filesystem::path& errFile = {});

// Everything in a file, as bytes.
std::string Contents(const std::filesystem::path& file);

}  // namespace runline::testing
