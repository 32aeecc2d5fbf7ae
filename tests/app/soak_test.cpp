// A thousand shows in one process, each cut short by a press at a random
// moment: the memory in use stays as it was after the first show, and every
// show, the last one whole, is still the single show.
//
// This binary replaces the global operator new and delete to count what is
// in use; that works the same under the sanitizers, which only see malloc.
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <new>
#include <random>
#include <vector>

#include "app/virtual_clock.h"
#include "support/show_trace.h"

namespace {

struct InUse {
  std::size_t blocks = 0;
  std::size_t bytes = 0;
  friend bool operator==(InUse, InUse) = default;
  friend std::ostream& operator<<(std::ostream& os, InUse u) {
    return os << u.blocks << " blocks, " << u.bytes << " bytes";
  }
};
InUse g_inUse;
std::size_t g_allocations = 0;

}  // namespace

// Kept out of line: the optimizer must not pair these with the callers'
// allocations and see a malloc'd block handed to delete.
__attribute__((noinline)) void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  ++g_inUse.blocks;
  g_inUse.bytes += malloc_usable_size(p);
  ++g_allocations;
  return p;
}

__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (!p) return;
  --g_inUse.blocks;
  g_inUse.bytes -= malloc_usable_size(p);
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace runline::testing {
namespace {

TEST(Soak, AThousandInterruptedShowsKeepTheMemoryInUseAndTheShowExact) {
  {
    const InUse before = g_inUse;
    void* probe = ::operator new(100);
    ASSERT_EQ(g_inUse.blocks, before.blocks + 1) << "the counting operator new is not the one in use";
    ASSERT_GE(g_inUse.bytes, before.bytes + 100);
    ::operator delete(probe);
  }
  const ShowRun single = PlayRecorded({0});
  ASSERT_EQ(single.ticks.size(), 3018u);

  constexpr std::size_t kShows = 1000;
  std::mt19937_64 rng(20240611);
  std::vector<std::int64_t> presses{0};
  while (presses.size() < kShows) {
    // Any moment of the show or of the two seconds after its end.
    presses.push_back(presses.back() +
                      std::uniform_int_distribution<std::int64_t>(0, single.ticks.back().t + 2000)(rng));
  }

  // Nothing below allocates unless something goes wrong.
  std::vector<InUse> atPress;
  atPress.reserve(kShows);
  std::int64_t start = 0;  // the first tick after a press falls at start + 20
  std::size_t played = 0, ticks = 0, mismatches = 0, firstMismatchShow = 0, firstMismatchTick = 0;
  PlayOptions options;
  options.presses = presses;
  options.onPicture = [&](std::int64_t, const Frame&) {
    atPress.push_back(g_inUse);
    played = 0;
  };
  const auto onTick = [&](const TickRecord& r) {
    if (played == 0) start = r.t - single.ticks.front().t;
    const TickShot& e = single.ticks[std::min(played, single.ticks.size() - 1)];
    const bool same = played < single.ticks.size() && r.step == e.step && r.interval == e.interval &&
                      r.t - start == e.t && *r.frame == e.frame;
    if (!same && mismatches++ == 0) firstMismatchShow = atPress.size(), firstMismatchTick = played + 1;
    ++played;
    ++ticks;
  };
  const std::size_t allocationsBefore = g_allocations;
  const auto began = std::chrono::steady_clock::now();
  VirtualClock clock;
  const bool ended = PlayShow(options, onTick, &clock);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  const std::size_t allocations = g_allocations - allocationsBefore;
  std::cout << kShows << " shows, " << ticks << " ticks in " << ms << " ms; " << allocations
            << " allocations; in use after the first show: " << atPress.at(1) << '\n';

  EXPECT_TRUE(ended);
  EXPECT_TRUE(clock.exceptions().empty()) << clock.exceptions().front();
  EXPECT_EQ(mismatches, 0u) << "first at tick " << firstMismatchTick << " after press " << firstMismatchShow
                            << " (at " << presses.at(firstMismatchShow - 1) << " ms)";
  EXPECT_EQ(played, single.ticks.size()) << "the last show";
  ASSERT_EQ(atPress.size(), kShows);
  for (std::size_t k = 2; k < kShows; ++k) {
    ASSERT_EQ(atPress[k], atPress[1]) << "the memory in use at press " << k + 1;
  }
}

}  // namespace
}  // namespace runline::testing
