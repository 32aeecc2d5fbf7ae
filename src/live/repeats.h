// When a picture that stands goes out again, on every live output: 100 and
// 200 ms after it came, then every 800 ms, so that a lost packet is mended,
// a controller that leaves its live mode after a quiet spell keeps showing
// the sign, and a board never takes a standing picture for silence.
#pragma once

#include <chrono>

namespace runline::live {

inline constexpr std::chrono::milliseconds kFirstRepeats{100};
inline constexpr std::chrono::milliseconds kKeepAlive{800};

// The wait before the next sending of a picture already sent 1 + `repeats` times.
constexpr std::chrono::milliseconds RepeatDelay(int repeats) {
  return repeats < 2 ? kFirstRepeats : kKeepAlive;
}

}  // namespace runline::live
