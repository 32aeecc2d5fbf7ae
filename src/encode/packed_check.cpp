// The packed show played back with the firmware player before it is written.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "encode/packed_internal.h"
#include "runline_player.h"

namespace runline::packed {

void CheckPlayback(const std::string& packed, const FrameSource& frames) {
  runline_player p;
  const int opened =
      runline_open(&p, packed.data(), static_cast<std::uint32_t>(packed.size()), runline_read_memory);
  if (opened != RUNLINE_OK)
    throw std::logic_error("packed show: the player refuses the header (" + std::to_string(opened) + ")");
  std::size_t i = 0;
  frames.play([&](const Frame& frame, std::uint16_t want) {
    std::uint16_t ms = 0;
    const int r = runline_next(&p, &ms);
    if (r != RUNLINE_FRAME || ms != want || !std::equal(frame.begin(), frame.end(), p.frame)) {
      throw std::logic_error("packed show: frame " + std::to_string(i) + " plays back wrong (" +
                             std::to_string(r) + ")");
    }
    ++i;
  });
  std::uint16_t ms = 0;
  if (runline_next(&p, &ms) != RUNLINE_END) throw std::logic_error("packed show: frames after the last");
}

}  // namespace runline::packed
