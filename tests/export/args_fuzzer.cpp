// libFuzzer target for runline-export's argument parser: the input, split at
// zero bytes, is the argument vector. Built with clang and -DRUNLINE_FUZZ=ON;
// run it as  runline_args_fuzzer -dict=tests/export/args_fuzzer.dict CORPUS
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/options.h"
#include "export/options_promise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  try {
    const std::string why = runline::Broken(runline::ParseExportArgs(args));
    if (!why.empty()) {
      std::fprintf(stderr, "options that do not fit: %s\n", why.c_str());
      std::abort();
    }
  } catch (const runline::UsageError&) {
  }
  return 0;
}
