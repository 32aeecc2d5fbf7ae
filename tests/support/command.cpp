/*
 * Runs a shell command through popen and collects all of its standard output. When an error file
 * is given, the shell sends standard error there, and the file is read back after the command
 * ends. Failures of the runner itself are appended to err as bracketed notes, so they never mix
 * into out. These are popen failing, a read error, a missing exit status, or a kill by a signal.
 */
#include "support/command.h"

#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace runline::testing {

CommandResult RunCommand(const std::string& cmd, const std::filesystem::path& errFile) {
  CommandResult r;
  // The redirection is added to the command text, so the shell itself opens the error file.
  const std::string line = errFile.empty() ? cmd : cmd + " 2>" + errFile.string();
  FILE* p = popen(line.c_str(), "r");
  if (!p) {
    r.err = "(the command did not start: " + std::string(std::strerror(errno)) + ")";
    return r;
  }
  std::array<char, 65536> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // A failure that is not the command's own says what it was, so that a
  // rare one is never taken for the command's answer.
  std::string why;
  if (std::ferror(p))
    why += "(its output could not be read to the end: " + std::string(std::strerror(errno)) + ")";
  const int raw = pclose(p);
  if (raw == -1) why += "(no exit status: " + std::string(std::strerror(errno)) + ")";
  if (raw != -1 && WIFSIGNALED(raw)) why += "(killed by signal " + std::to_string(WTERMSIG(raw)) + ")";
  // A normal exit gives its code. A signal or a failed pclose gives -1, and the reason is already
  // in why.
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Read only after pclose has waited for the command, so the error file is complete.
  if (!errFile.empty()) r.err = Contents(errFile);
  r.err += why;
  return r;
}

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace runline::testing
