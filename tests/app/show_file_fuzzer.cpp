// libFuzzer on the show-file reader: any bytes are a show file's text, read
// within a show's limits or refused in one line, and a show it reads is
// written out and read back the same (show_file_promise.h). Built with
// clang and -DRUNLINE_FUZZ=ON; seeded with the examples:
//   runline_show_file_fuzzer -dict=tests/app/show_file_fuzzer.dict CORPUS examples
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/show_file_promise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string why =
      runline::ShowFileBroken(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!why.empty()) {
    std::fprintf(stderr, "the show-file reader broke its promise: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
