// libFuzzer on the firmware player: any bytes, opened and played, are read
// only within their size, and every call ends. Seed it with a packed show:
//   runline_player_fuzzer -max_total_time=600 CORPUS_DIR
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runline_player.h"

namespace {

struct Data {
  const std::uint8_t* bytes;
  std::size_t size;
};

std::uint8_t ReadChecked(const void* data, runline_offset offset) {
  const auto* d = static_cast<const Data*>(data);
  if (offset >= d->size) std::abort();  // a read outside the data
  return d->bytes[offset];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const Data data{bytes, size};
  runline_player p;
  if (runline_open(&p, &data, static_cast<std::uint32_t>(size), ReadChecked) != RUNLINE_OK) return 0;
  // Repeats can make a short input long: a few thousand frames are enough.
  std::uint16_t ms = 0;
  for (int frames = 0; frames < 5000 && runline_next(&p, &ms) == RUNLINE_FRAME; ++frames) {
  }
  return 0;
}
