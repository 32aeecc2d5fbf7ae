#include "support/command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace runline::testing {

CommandResult RunCommand(const std::string& cmd, const std::filesystem::path& errFile) {
  CommandResult r;
  const std::string line = errFile.empty() ? cmd : cmd + " 2>" + errFile.string();
  FILE* p = popen(line.c_str(), "r");
  if (!p) return r;
  std::array<char, 65536> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (!errFile.empty()) r.err = Contents(errFile);
  return r;
}

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace runline::testing
