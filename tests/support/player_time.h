// A Player driven by hand in a test: moments as milliseconds from the clock's
// epoch, and the ticks due up to one of them fired at their wake-ups.
#pragma once

#include <chrono>
#include <cstdint>

#include "app/player.h"

namespace runline {

inline Player::Clock::time_point At(std::int64_t ms) {
  return Player::Clock::time_point{} + std::chrono::milliseconds(ms);
}

// Fires the player's ticks due up to `ms`.
inline void FireUntil(Player& player, std::int64_t ms) {
  while (auto wake = player.NextWake()) {
    if (*wake > At(ms)) break;
    player.Fire(*wake);
  }
}

}  // namespace runline
