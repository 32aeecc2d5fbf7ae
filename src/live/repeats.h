// When a picture that stands goes out again, on every live output: 100 and
// 200 ms after it came, then every 800 ms, so that a lost packet is mended,
// a controller that leaves its live mode after a quiet spell keeps showing
// the sign, and a board never takes a standing picture for silence.
#pragma once

#include <chrono>
#include <optional>
#include <type_traits>

namespace runline::live {

inline constexpr std::chrono::milliseconds kFirstRepeats{100};
inline constexpr std::chrono::milliseconds kKeepAlive{800};

// The rule for one output, on any clock: `Time` is a time point
// (LiveOutput's steady clock) or a count of milliseconds (the page's
// performance.now()). The caller says when it sent; the schedule says when
// the picture is due again.
template <class Time>
class RepeatSchedule {
 public:
  // A new picture went out at `at`.
  void Sent(Time at) {
    sentAt_ = at;
    repeats_ = 0;
  }
  // The picture that stands went out again at `at`.
  void Repeated(Time at) {
    sentAt_ = at;
    ++repeats_;
  }
  // When it is due again; none before the first picture.
  std::optional<Time> Due() const {
    if (!sentAt_) return std::nullopt;
    const std::chrono::milliseconds wait = repeats_ < 2 ? kFirstRepeats : kKeepAlive;
    if constexpr (std::is_arithmetic_v<Time>) {
      return *sentAt_ + static_cast<Time>(wait.count());
    } else {
      return *sentAt_ + wait;
    }
  }

 private:
  std::optional<Time> sentAt_;
  int repeats_ = 0;  // of the picture that stands
};

}  // namespace runline::live
