#include "live/universes.h"

#include <cstddef>
#include <optional>
#include <string>

#include "base/numbers.h"

namespace runline::live {

int ReadFirstUniverse(std::string_view value, const UniverseNumbers& numbers) {
  const std::optional<std::int64_t> u = WholeNumberIn(value, numbers.least, numbers.most);
  if (!u) {
    throw LiveError("universe " + Quoted(value) + " is not a " + std::string(numbers.name) + " " +
                    RangeText(numbers.least, numbers.most));
  }
  return static_cast<int>(*u);
}

std::vector<UniverseSlice> PlanSignUniverses(const LiveSettings& settings, int first,
                                             const UniverseNumbers& numbers) {
  const PixelLayout& layout = settings.layout;
  std::vector<UniverseSlice> slices =
      PlanUniverses(layout.PixelCount() * static_cast<std::size_t>(layout.ChannelsPerPixel()),
                    layout.ChannelsPerPixel(), layout.StartChannel(), layout.UniverseSize());
  const int last = first + static_cast<int>(slices.size()) - 1;
  if (last > numbers.most) {
    throw LiveError(settings.target.Describe() + ": the sign takes " + std::to_string(slices.size()) +
                    " universes, " + std::string(numbers.spanName) + std::to_string(first) + " to " +
                    std::to_string(last) + ", past the last one, " + std::to_string(numbers.most));
  }
  return slices;
}

}  // namespace runline::live
