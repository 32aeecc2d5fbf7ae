// The universes a sign spans, for the protocols that cut it into them
// (E1.31, Art-Net): the first one as a URL's universe=N gives it, and the
// plan of the sign's channels from there, each checked against the last
// number the protocol has.
#pragma once

#include <string_view>
#include <vector>

#include "live/layout.h"
#include "live/link.h"

namespace runline::live {

// How a protocol numbers its universes.
struct UniverseNumbers {
  int least;              // the first number
  int most;               // the last one
  std::string_view name;  // of one, as a refused universe=N is named: "universe", "port-address"
  // Before the numbers in the message of a sign that runs past the last
  // one: "" or "port-addresses ".
  std::string_view spanName;
};

// universe=VALUE: the first universe, or LiveError saying why not.
int ReadFirstUniverse(std::string_view value, const UniverseNumbers& numbers);

// The sign's universes in `settings`' layout, numbered from `first`:
// LiveError naming the target when the last would pass numbers.most.
std::vector<UniverseSlice> PlanSignUniverses(const LiveSettings& settings, int first,
                                             const UniverseNumbers& numbers);

}  // namespace runline::live
