// What the MAX7219 tests' signs should show, and the check that they did.
#include "max7219_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace runline::testing {

Leds OnTheSign(const Frame& frame, const Sign& s) {
  const int width = 8 * s.modules;
  const int first = s.window == "left" ? 0 : s.window == "right" ? 96 - width : (96 - width) / 2;
  Leds leds(static_cast<std::size_t>(width), 0);
  for (int x = 0; x < width; ++x) {
    if (x + first >= 0 && x + first < 96) leds[static_cast<std::size_t>(x)] = frame[x + first] & 0x7F;
  }
  return leds;
}

std::vector<Due> Schedule(const std::vector<CFrame>& frames, const Sign& s, std::size_t again) {
  std::vector<Due> due{{-1, Leds(8 * static_cast<std::size_t>(s.modules), 0)}};
  long long t = 0;
  auto add = [&](const CFrame& f) {
    Leds leds = OnTheSign(f.frame, s);
    if (leds != due.back().leds) due.push_back({t, std::move(leds)});
    t += f.ms ? f.ms : 2000;
  };
  for (const CFrame& f : frames) add(f);
  for (std::size_t i = 0; i < again && i < frames.size(); ++i) add(frames[i]);
  return due;
}

std::string Hex(const Leds& leds) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : leds) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

::testing::AssertionResult ShowsOnTime(const std::vector<Shown>& shown, const std::vector<Due>& due,
                                       long long toleranceUs, long long fromMs) {
  if (shown.size() < 2 || due.size() < 2) {
    return ::testing::AssertionFailure() << shown.size() << " pictures shown, " << due.size() << " due";
  }
  if (shown[0].leds != due[0].leds) return ::testing::AssertionFailure() << "the sign did not start dark";
  const long long t0 = shown[1].us - due[1].ms * 1000;
  std::size_t i = 1, k = 1;
  if (fromMs > 0) {
    while (i < due.size() && due[i].ms < fromMs) ++i;
    while (i < due.size() && k < shown.size() && shown[k].us - t0 < due[i].ms * 1000 - toleranceUs) ++k;
  }
  long long worst = 0;
  for (; i < due.size(); ++i, ++k) {
    if (k == shown.size()) {
      return ::testing::AssertionFailure() << "the sign stopped at picture " << k << " of " << due.size();
    }
    if (shown[k].leds != due[i].leds) {
      return ::testing::AssertionFailure()
             << "at " << shown[k].us - t0 << " us the sign showed\n  " << Hex(shown[k].leds)
             << "\nfor the picture due at " << due[i].ms << " ms:\n  " << Hex(due[i].leds);
    }
    const long long late = shown[k].us - t0 - due[i].ms * 1000;
    worst = std::max(worst, std::abs(late));
    if (std::abs(late) > toleranceUs) {
      return ::testing::AssertionFailure()
             << "the picture due at " << due[i].ms << " ms came " << late << " us late";
    }
  }
  return ::testing::AssertionSuccess() << due.size() - 1 << " pictures, each within " << worst << " us";
}

Sign Layout(const char* digits, int reverseColumns, int reverseRows, const char* entry) {
  Sign s;
  s.digits = digits, s.reverseColumns = reverseColumns, s.reverseRows = reverseRows, s.entry = entry;
  return s;
}

}  // namespace runline::testing
