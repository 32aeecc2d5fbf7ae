// The order of ticks, presses and the end that every way of playing the
// show follows: the ties are where the hosts used to differ.
#include "app/show_script.h"

#include <gtest/gtest.h>

#include <optional>

namespace runline {
namespace {

TEST(ShowScript, SettlesEveryTieTheSameWay) {
  struct Case {
    const char* what;
    std::optional<int> tick;  // the next tick that plays
    bool pressLeft;           // a press at 100
    std::optional<int> end;   // the end, and whether its own moment belongs to the show
    bool withItsMoment;
    Cue cue;
    int at;
  };
  const Case cases[] = {
      {"a tick before the press", 90, true, std::nullopt, false, Cue::kTick, 90},
      {"a tick at the press runs first", 100, true, std::nullopt, false, Cue::kTick, 100},
      {"the press before a later tick", 110, true, std::nullopt, false, Cue::kPress, 100},
      {"no tick: the press", std::nullopt, true, std::nullopt, false, Cue::kPress, 100},
      {"nothing left", std::nullopt, false, std::nullopt, false, Cue::kNothing, 0},
      {"a tick at the end is the next part's", 150, false, 150, false, Cue::kEnd, 150},
      {"a tick at a moment belongs to it", 150, false, 150, true, Cue::kTick, 150},
      {"a press at the end does not happen", std::nullopt, true, 100, false, Cue::kEnd, 100},
      {"a press at a moment happens", std::nullopt, true, 100, true, Cue::kPress, 100},
      {"a tick before the end", 149, false, 150, false, Cue::kTick, 149},
      {"no tick: the end", std::nullopt, false, 150, false, Cue::kEnd, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowScript<int> script(c.pressLeft ? std::vector<int>{0, 100} : std::vector<int>{0});
    script.Pressed();
    if (c.end) script.EndAt(*c.end, c.withItsMoment);
    const auto next = script.After(c.tick);
    EXPECT_EQ(next.cue, c.cue);
    if (c.cue != Cue::kNothing) {
      EXPECT_EQ(next.at, c.at);
    }
  }
}

TEST(ShowScript, PressesComeInOrderAndCanBeLeftOut) {
  ShowScript<int> script({0, 40, 40});
  for (const int at : {0, 40, 40}) {
    ASSERT_TRUE(script.PressesLeft());
    const auto next = script.After(std::nullopt);
    EXPECT_EQ(next.cue, Cue::kPress);
    EXPECT_EQ(next.at, at);
    script.Pressed();
  }
  EXPECT_FALSE(script.PressesLeft());
  ShowScript<int> part({0, 500});
  part.DropPresses();
  EXPECT_EQ(part.After(std::nullopt).cue, Cue::kNothing);
}

}  // namespace
}  // namespace runline
