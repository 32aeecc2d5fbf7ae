// The show's state table: each effect file contributes the bodies of its own
// states, every state 1..72 has exactly one, and a table that breaks this is
// refused with the state named.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "app/sequencer.h"
#include "effects/effects.h"

namespace runline {
namespace {

struct Contribution {
  void (*add)(StateTable&);
  int first, last;
};

constexpr Contribution kEffectFiles[] = {
    {AddScrollingLine, 1, 5}, {AddTriangleSweeps, 6, 17},        {AddBlinkingSquares, 18, 23},
    {AddWave, 24, 41},        {AddRunningCubes, 42, 46},         {AddPhrases, 47, 50},
    {AddExplosions, 51, 57},  {AddPrintingAndInversion, 58, 61}, {AddUnfoldingAndTracing, 62, 64},
    {AddAnimation, 65, 72},
};

// The message of the exception `f` throws as `E`; "none" when it throws nothing.
template <typename E>
std::string Refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "none";
}

void Nothing(Show&) {}

TEST(StateTable, EachEffectFileGivesBodiesToExactlyItsOwnStates) {
  for (const Contribution& c : kEffectFiles) {
    StateTable t;
    c.add(t);
    for (int step = 1; step <= kLastState; ++step) {
      const bool own = step >= c.first && step <= c.last;
      EXPECT_EQ(t.bodies[static_cast<std::size_t>(step)] != nullptr, own)
          << "state " << step << ", file of states " << c.first << ".." << c.last;
    }
  }
  EXPECT_NO_THROW(ShowStates().RequireEveryState());
}

TEST(StateTable, RefusesASecondBodyAStateThatIsNotThereAndAShowWithAGap) {
  StateTable t;
  AddWave(t);
  EXPECT_EQ(Refusal<std::logic_error>([&] { AddWave(t); }), "state 24 is given a second body");
  EXPECT_EQ(Refusal<std::logic_error>([&] { t.Set(41, Nothing); }), "state 41 is given a second body");
  EXPECT_EQ(Refusal<std::logic_error>([&] { t.Set(1, nullptr); }), "state 1 is given no body");
  EXPECT_EQ(Refusal<std::out_of_range>([&] { t.Set(0, Nothing); }), "there is no state 0");
  EXPECT_EQ(Refusal<std::out_of_range>([&] { t.Set(kLastState + 1, Nothing); }), "there is no state 73");

  // Every effect file but the wave's: the first state without a body is named.
  StateTable gap;
  for (const Contribution& c : kEffectFiles) {
    if (c.add != AddWave) c.add(gap);
  }
  EXPECT_EQ(Refusal<std::logic_error>([&] { gap.RequireEveryState(); }), "state 24 has no body");
  AddWave(gap);
  EXPECT_NO_THROW(gap.RequireEveryState());
}

}  // namespace
}  // namespace runline
