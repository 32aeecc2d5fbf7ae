// The page's host, run natively: its ticks against the virtual clock's show,
// its catch-up after a throttled tab, its labels and its device pictures.
#include "web/web_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/moments.h"
#include "app/show_file.h"
#include "matrix/canvas.h"
#include "matrix/matrix.h"
#include "support/show_trace.h"
#include "web/serial_stream.h"

namespace runline {
namespace {

using testing::PlayRecorded;
using testing::SameFrame;

// An item of the editor, with the comment lines above it.
EditedItem Item(int effect, std::string count, std::vector<std::string> words, std::string notes = {}) {
  return {effect, std::move(count), std::move(words), std::move(notes)};
}

struct PageTick {
  double at;  // ms after the press
  Frame frame;
  std::uint32_t labels;
};

std::uint32_t Highlighted(const WebHost& page) {
  std::uint32_t bits = 0;
  for (int k = 1; k <= kLabelCount; ++k)
    if (page.player().Labels()[static_cast<std::size_t>(k)].background == SysColor::clHighlight)
      bits |= 1u << k;
  return bits;
}

// Plays the page pressed at `pressMs` with a timer that goes off `lateness`
// ms after each wake-up the host asks for, until `untilMs`.
std::vector<PageTick> PlayPage(double pressMs, double untilMs, double lateness = 0) {
  WebHost page;
  page.Press(pressMs);
  std::vector<PageTick> ticks;
  while (auto wake = page.NextWakeMs()) {
    const double now = *wake + lateness;
    if (now > untilMs) break;
    if (page.Fire(now)) ticks.push_back({now - pressMs, page.show().Drawn, Highlighted(page)});
  }
  return ticks;
}

TEST(WebHost, TicksOnTimeAreTheShowsTicksAtTheirMoments) {
  const testing::ShowRun show = PlayRecorded();
  // An odd press time: performance.now() has fractions of a millisecond.
  const double press = 1234.567;
  const std::vector<PageTick> page = PlayPage(press, press + show.ticks.back().t + 1);
  // The idle ticks after the end are not in the show's trace.
  ASSERT_GE(page.size(), show.ticks.size());
  for (std::size_t i = 0; i < show.ticks.size(); ++i) {
    const testing::TickShot& tick = show.ticks[i];
    ASSERT_NEAR(page[i].at, static_cast<double>(tick.t), 1e-6) << "tick " << tick.n;
    ASSERT_TRUE(SameFrame(tick.frame, page[i].frame)) << "tick " << tick.n << " at " << tick.t << " ms";
    ASSERT_EQ(tick.labels, page[i].labels) << "tick " << tick.n;
  }
}

TEST(WebHost, LateTimersCatchUpWithoutDriftAndAStallDropsTheMissedTicks) {
  struct Case {
    const char* what;
    double lateness;  // of every wake-up
  };
  for (const Case c : {Case{"1 ms late", 1.0}, Case{"9 ms late", 9.0}}) {
    // Each tick runs late, but the deadlines stay on the grid: the show
    // neither gains nor loses time.
    const std::vector<PageTick> ticks = PlayPage(0, 5000, c.lateness);
    const testing::ShowRun show = PlayRecorded();
    ASSERT_GT(ticks.size(), 100u) << c.what;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      ASSERT_NEAR(ticks[i].at, static_cast<double>(show.ticks[i].t) + c.lateness, 1e-6)
          << c.what << ", tick " << i;
      ASSERT_TRUE(SameFrame(show.ticks[i].frame, ticks[i].frame)) << c.what << ", tick " << i;
    }
  }

  // A tab throttled to one wake-up a second: after 100 ms, the show is behind
  // by less than the stall limit and catches up half a period apart; after a
  // second it has stalled and the missed ticks are dropped.
  WebHost page;
  page.Press(0);
  ASSERT_TRUE(page.Fire(120));                // due at 20, 100 ms late: caught up, not dropped
  EXPECT_DOUBLE_EQ(*page.NextWakeMs(), 130);  // due at 40, but half a period after 120
  ASSERT_TRUE(page.Fire(130));
  EXPECT_DOUBLE_EQ(*page.NextWakeMs(), 140);
  ASSERT_TRUE(page.Fire(1140));  // a second behind: the grid starts anew
  EXPECT_DOUBLE_EQ(*page.NextWakeMs(), 1160);
}

TEST(WebHost, AnEarlyWakeRunsNothingAndTheTimerIsOffBeforeThePress) {
  WebHost page;
  EXPECT_FALSE(page.NextWakeMs());
  EXPECT_FALSE(page.Fire(1000));
  page.Press(1000);
  EXPECT_DOUBLE_EQ(*page.NextWakeMs(), 1020);
  const std::uint16_t tick = page.show().Tick;
  EXPECT_FALSE(page.Fire(1019.9));
  EXPECT_EQ(tick, page.show().Tick);
  EXPECT_TRUE(page.Fire(1020));
}

TEST(WebHost, TheCurrentLabelIsTheEffectThatPlays) {
  const testing::ShowRun show = PlayRecorded();
  WebHost page;
  EXPECT_EQ(0, page.player().CurrentLabel());
  EXPECT_EQ(SysColor::clInactiveBorder, page.player().Labels()[2].background);
  page.Press(0);
  EXPECT_EQ(1, page.player().CurrentLabel());
  const std::uint32_t before = page.player().LabelVersion();
  // Through effect 3 and into effect 4, then a press: label 4 stays lit, but
  // the effect that plays is the first one again.
  const double effect4 = static_cast<double>(testing::LitAt(show, 4));
  while (page.NextWakeMs() && *page.NextWakeMs() <= effect4) page.Fire(*page.NextWakeMs());
  EXPECT_EQ(4, page.player().CurrentLabel());
  EXPECT_GT(page.player().LabelVersion(), before);
  page.Press(effect4 + 5);
  EXPECT_EQ(1, page.player().CurrentLabel());
  EXPECT_EQ((1u << 1) | (1u << 4), Highlighted(page));
}

// The ticks of the page from `fromMs` on, each timer on time, as ms after `originMs`.
std::vector<PageTick> TicksFrom(WebHost& page, double originMs, std::size_t count) {
  std::vector<PageTick> ticks;
  while (ticks.size() < count && page.NextWakeMs()) {
    const double now = *page.NextWakeMs();
    if (page.Fire(now)) ticks.push_back({now - originMs, page.show().Drawn, Highlighted(page)});
  }
  return ticks;
}

TEST(WebHost, AClickOnALabelAndAPausePlayTheShowAsStartedAtZero) {
  const testing::ShowRun show = PlayRecorded();
  for (const int effect : {2, 7, 12, 19}) {
    // Label N clicked at an odd moment: the show's ticks from effect N's
    // moment on, at the same distances from it.
    const double start = static_cast<double>(testing::LitAt(show, effect));
    WebHost page;
    page.PlayEffect(effect, 777.25);
    EXPECT_EQ(effect, page.player().CurrentLabel());
    // A pause of 2.5 s after the fifth tick shifts the rest by exactly that.
    std::vector<PageTick> ticks = TicksFrom(page, 777.25 - start, 5);
    const double pauseAt = 777.25 - start + ticks.back().at + 3;
    page.TogglePause(pauseAt);
    EXPECT_FALSE(page.NextWakeMs()) << "nothing ticks while paused";
    page.TogglePause(pauseAt + 2500);
    for (PageTick& t : TicksFrom(page, 777.25 - start + 2500, 200)) ticks.push_back(t);
    std::size_t first = 0;
    while (static_cast<double>(show.ticks[first].t) <= start) ++first;
    for (std::size_t i = 0; i < ticks.size() && first + i < show.ticks.size(); ++i) {
      const testing::TickShot& tick = show.ticks[first + i];
      ASSERT_NEAR(static_cast<double>(tick.t), ticks[i].at, 1e-6)
          << "effect " << effect << ", tick " << tick.n;
      ASSERT_TRUE(SameFrame(tick.frame, ticks[i].frame)) << "effect " << effect << ", tick " << tick.n;
      ASSERT_EQ(tick.labels, ticks[i].labels) << "effect " << effect << ", tick " << tick.n;
    }
  }
}

TEST(WebHost, TheKeysStepThroughTheEffectsAndPauseOnlyAPlayingShow) {
  WebHost page;
  page.TogglePause(0);
  EXPECT_FALSE(page.player().Paused()) << "nothing to pause before the first press";
  page.NextEffect(0);
  EXPECT_EQ(1, page.player().CurrentLabel()) << "-> before any press plays effect 1";
  page.PreviousEffect(10);
  EXPECT_EQ(1, page.player().CurrentLabel()) << "<- from effect 1 stays";
  page.PlayEffect(kLabelCount, 20);
  page.NextEffect(30);
  EXPECT_EQ(kLabelCount, page.player().CurrentLabel()) << "-> from effect 19 does nothing";
  page.PreviousEffect(40);
  EXPECT_EQ(kLabelCount - 1, page.player().CurrentLabel());
  page.TogglePause(50);
  EXPECT_TRUE(page.player().Paused());
  page.Press(60);
  EXPECT_FALSE(page.player().Paused()) << "a press ends the pause";
  EXPECT_TRUE(page.NextWakeMs());
}

// The picture of a frame on a canvas of the window's size, then scaled up by
// whole pixels: what the exporter writes with --scale.
std::vector<Color> ScaledUp(const Frame& frame, int scale) {
  PixelCanvas window(kImageWidth, kImageHeight);
  PaintFrame(frame, window);
  std::vector<Color> out;
  for (int y = 0; y < kImageHeight * scale; ++y)
    for (int x = 0; x < kImageWidth * scale; ++x) out.push_back(window.Pixel(x / scale, y / scale));
  return out;
}

Color PixelOf(const DeviceCanvas& canvas, int x, int y) {
  const std::uint8_t* p = canvas.rgba().data() + (static_cast<std::size_t>(y) * canvas.DeviceWidth() + x) * 4;
  EXPECT_EQ(255, p[3]) << "opaque";
  return {p[0], p[1], p[2]};
}

TEST(WebHost, ThePictureIsTheWindowsPictureInDevicePixels) {
  const testing::ShowRun show = PlayRecorded();
  // A few busy pictures, each painted over the one before (only the changed
  // LEDs), must equal the window's picture scaled by whole device pixels.
  const std::vector<std::size_t> picks = {10, 180, 400, 700, 1300, 2000, 2700};
  for (const int scale : {1, 2, 3}) {
    WebHost page;
    page.Paint(kImageWidth * scale, kImageHeight * scale);
    for (const std::size_t i : picks) {
      page.show().Drawn = show.ticks.at(i).frame;
      const DeviceCanvas* canvas = page.Paint(kImageWidth * scale, kImageHeight * scale);
      ASSERT_NE(nullptr, canvas);
      const std::vector<Color> expected = ScaledUp(show.ticks[i].frame, scale);
      int differing = 0;
      for (int y = 0; y < canvas->DeviceHeight(); ++y)
        for (int x = 0; x < canvas->DeviceWidth(); ++x)
          differing +=
              PixelOf(*canvas, x, y) != expected[static_cast<std::size_t>(y * canvas->DeviceWidth() + x)];
      EXPECT_EQ(0, differing) << "scale " << scale << ", tick " << show.ticks[i].n;
    }
    EXPECT_EQ(nullptr, page.Paint(kImageWidth * scale, kImageHeight * scale)) << "nothing new to paint";
  }
}

TEST(WebHost, AtAFractionalScaleEveryLedIsOneSharpBlockOfDevicePixels) {
  Frame all{};
  all.fill(0x7F);
  // A phone 360 CSS pixels wide at three device pixels each, 500 at 1.5,
  // and 400 at one (the sign shrinks below a device pixel per window pixel).
  for (const auto& [w, h] : {std::pair{1080, 82}, std::pair{750, 57}, std::pair{400, 30}}) {
    WebHost page;
    page.show().Drawn = all;
    const DeviceCanvas& canvas = *page.Paint(w, h);
    const double sx = static_cast<double>(w) / kImageWidth, sy = static_cast<double>(h) / kImageHeight;
    for (int i = 0; i < 96; ++i) {
      for (int r = 0; r < kRows; ++r) {
        // The middle of LED (i, r) is red; the gaps right of it and below
        // it keep at least one black device pixel, so no two LEDs merge.
        const int cx = static_cast<int>((7 * i + 4) * sx), cy = static_cast<int>((7 * r + 3.5) * sy);
        ASSERT_EQ(clRed, PixelOf(canvas, cx, cy)) << w << " x " << h << ", LED " << i << "," << r;
        const int gx = static_cast<int>(std::lround((7 * i + 7) * sx)),
                  gy = static_cast<int>(std::lround((7 * r + 6) * sy));
        if (gx < w) {
          ASSERT_EQ(clBlack, PixelOf(canvas, gx, cy))
              << w << " x " << h << ", right of LED " << i << "," << r;
        }
        ASSERT_EQ(clBlack, PixelOf(canvas, cx, gy)) << w << " x " << h << ", below LED " << i << "," << r;
      }
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Color c = PixelOf(canvas, x, y);
        ASSERT_TRUE(c == clRed || c == clBlack) << "no blended pixel at " << x << "," << y;
      }
    // Going dark after that, painting only the changes, leaves no trace.
    page.show().Drawn = Frame{};
    const DeviceCanvas& dark = *page.Paint(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(clBlack, PixelOf(dark, x, y)) << w << " x " << h << " at " << x << "," << y;
  }
}

// The page's own show, taken: it waits for "Пуск" (or starts at once), its
// items follow one another at the lengths the core gave them, and only its
// effects play from a label.
TEST(WebHost, AShowTakenPlaysItsItemsOneAfterTheOther) {
  const char* text = "2\n11 OK\n1 AB\n9 Пока\n";
  const ShowFile file = ParseShowFile(text, "show");
  for (const bool start : {false, true}) {
    WebHost page;
    ASSERT_EQ("", page.UseShow(text, 500, start));
    ASSERT_NE(nullptr, page.player().UsedShowFile());
    EXPECT_EQ("Эффект 5 · нет в этом показе", page.player().Tip(5));
    if (!start) {
      EXPECT_FALSE(page.NextWakeMs()) << "the show waits for the press";
      page.PlayEffect(5, 600);
      EXPECT_FALSE(page.NextWakeMs()) << "an effect the show lacks plays nothing";
      page.Press(1000);
    }
    const double pressed = start ? 500 : 1000;
    // Where each item starts, ms after the press, and its effect.
    std::vector<std::pair<double, int>> expected, played;
    double at = 0;
    for (const ShowItem& item : file.items) {
      expected.emplace_back(at, item.effect);
      at += static_cast<double>(item.count * item.run.lengthMs);
    }
    int item = page.player().CurrentItem();
    played.emplace_back(0, page.player().CurrentLabel());
    while (auto wake = page.NextWakeMs()) {
      if (*wake - pressed > at) break;
      page.Fire(*wake);
      if (page.player().CurrentItem() == item) continue;
      item = page.player().CurrentItem();
      played.emplace_back(*wake - pressed, page.player().CurrentLabel());
    }
    EXPECT_EQ(expected, played) << (start ? "started at once" : "pressed");
  }
}

TEST(WebHost, ARefusedShowSaysWhyInOneLineAndTheSignKeepsItsShow) {
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {"# shop\n2\n12 X\n",
       "show:3: effect 12 shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 and 19)"},
      {"20\n", "show:1: there is no effect 20: the effects are 1 to 19"},
      {"# only a comment\n\n",
       "show: no items; a show file lists 1 to 256 effects, one per line (\"9 ОТКРЫТО\")"},
  };
  for (const Case& c : cases) {
    // On the built-in show: it stays, and "start" presses nothing.
    WebHost page;
    EXPECT_EQ(c.why, page.UseShow(c.text, 0, true)) << c.text;
    EXPECT_EQ(nullptr, page.player().UsedShowFile()) << c.text;
    EXPECT_FALSE(page.NextWakeMs()) << c.text;
    EXPECT_EQ(EffectTip(5), page.player().Tip(5)) << c.text;
    // On a show of the page's own, under way: it goes on as it was.
    ASSERT_EQ("", page.UseShow("9 A\n", 0, true));
    const ShowFile* before = page.player().UsedShowFile();
    page.Fire(*page.NextWakeMs());
    const auto step = page.show().Step;
    EXPECT_EQ(c.why, page.UseShow(c.text, 100, true)) << c.text;
    EXPECT_EQ(before, page.player().UsedShowFile()) << c.text;
    EXPECT_EQ(step, page.show().Step) << c.text;
  }
  // The words in the field leave the page's show for the built-in one.
  WebHost page;
  ASSERT_EQ("", page.UseShow("9 A\n", 0, true));
  ASSERT_EQ("", page.UseText("Да", 50, true));
  EXPECT_EQ(nullptr, page.player().UsedShowFile());
  EXPECT_EQ(1, page.player().CurrentLabel());
  // The words are the core's to refuse, whole, as the exporter's: a NUL is
  // no character of the sign, and a long text is counted, not cut.
  EXPECT_EQ(
      "character 3 of the message, U+0000, is not on the sign: it draws printable ASCII and the "
      "Cyrillic letters А-я",
      page.UseText(std::string_view("OK\0junk", 7), 60, true));
  EXPECT_EQ("the message has 100000 characters; the sign holds at most 16",
            page.UseText(std::string(100000, 'A'), 60, true));
}

// The editor's fields become a show file's text as the core writes it
// (quotes only where the words need them), and a show file's text becomes
// the fields again, words, counts and comment lines unchanged.
TEST(WebHost, TheEditorsItemsAreTheShowFileTheCoreWritesAndReads) {
  const std::vector<EditedItem> items = {Item(9, "1", {"ОТКРЫТО"}, "# shop\n\n"),
                                         Item(3, "2", {}),
                                         Item(16, "1", {" \"A\" ", "b\\c"}),
                                         Item(12, "99", {}, "  # closed\n"),
                                         Item(14, "1", {"SALE \"-50%\""}),
                                         Item(1, "1", {"\"A\""}),
                                         Item(19, "1", {"* 2 A"})};
  const std::string text = ShowTextOf(items, "# end\n");
  EXPECT_EQ(
      "# shop\n\n9 ОТКРЫТО\n3*2\n16 \" \\\"A\\\" \" \"b\\\\c\"\n  # closed\n12*99\n14 SALE \"-50%\"\n"
      "1 \"\\\"A\\\"\"\n19 \"* 2 A\"\n# end\n",
      text);
  const EditedShow read = EditedShowOf(text, "show");
  EXPECT_EQ(items, read.items);
  EXPECT_EQ("# end\n", read.tail);
  EXPECT_FALSE(read.refusal);
  // A byte-order mark, unquoted words and Windows line ends are the file's;
  // the items are what the editor holds.
  EXPECT_EQ((std::vector<EditedItem>{Item(9, "1", {"С Новым годом"}, "# shop\n"), Item(12, "1", {}, "\n")}),
            EditedShowOf("\xEF\xBB\xBF# shop\r\n9 С Новым годом \r\n\r\n12\r\n", "shop.txt").items);
}

// A show file the core refuses is listed all the same, line by line as far
// as each line reads, with the item at fault and why, so that the editor
// marks it and the show can be mended there.
TEST(WebHost, ARefusedShowIsListedWithTheItemAtFault) {
  struct Case {
    const char* text;
    std::vector<EditedItem> items;
    int item;
    const char* refusal;
  };
  const Case cases[] = {
      {"9 ОТКРЫТО\n12 ЗАКРЫТО\n3 Привет\n",
       {Item(9, "1", {"ОТКРЫТО"}), Item(12, "1", {"ЗАКРЫТО"}), Item(3, "1", {"Привет"})},
       1,
       "show:2: effect 12 shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 and 19)"},
      {"# a\n20 X\n9*100 \"A \\\"B\" junk\n16 \"open\n",
       {Item(1, "1", {"X"}, "# a\n"), Item(9, "100", {"A \"B"}), Item(16, "1", {"open"})},
       0,
       "show:2: there is no effect 20: the effects are 1 to 19"},
      {"# only a comment\n",
       {},
       -1,
       "show: no items; a show file lists 1 to 256 effects, one per line (\"9 ОТКРЫТО\")"},
  };
  for (const Case& c : cases) {
    const EditedShow read = EditedShowOf(c.text, "show");
    EXPECT_EQ(c.items, read.items) << c.text;
    ASSERT_TRUE(read.refusal) << c.text;
    EXPECT_EQ(c.item, read.refusal->item) << c.text;
    EXPECT_EQ(c.refusal, read.refusalLine) << c.text;
    EXPECT_EQ(c.refusal, WebHost().UseShow(c.text, 0, false)) << c.text;
  }
  // Mended in the editor, it is taken.
  EditedShow read = EditedShowOf(cases[0].text, "show");
  read.items[1].effect = 10;
  EXPECT_FALSE(WebHost().UseEdited(read.items, 1, 0));
  // A file larger than any show file is not listed.
  EXPECT_TRUE(EditedShowOf(std::string(kShowFileMaxBytes + 1, '9'), "show").items.empty());
}

// An edit the core refuses names its item and says why in the show file's
// words; the sign plays on as it was. One it takes plays from the edited
// item at once, as that item plays in the show.
TEST(WebHost, AnEditPlaysFromItsItemOrIsRefusedBesideIt) {
  struct Case {
    std::vector<EditedItem> items;
    int item;
    const char* why;
  };
  const Case cases[] = {
      {{Item(2, "1", {}), Item(12, "1", {"X"})},
       1,
       "effect 12 shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 and 19)"},
      {{Item(9, "1", {"A"}), Item(2, "1", {}), Item(9, "1", {"ABCDEFGHIJKLMNOPQ"})}, 2, nullptr},
      {{Item(9, "0", {})}, 0, "a count of 0: an item plays 1 to 99 times"},
      // The count field's text as the core reads it: the true reason.
      {{Item(9, "1000000000000", {})}, 0, "a count of 1000000000000: an item plays 1 to 99 times"},
      {{Item(9, "", {})}, 0, "'9*': '*' is followed by the count, from 1 to 99"},
      {{Item(9, "1\n20", {})}, 0, "'9*1?20' is not an effect from 1 to 19 with an optional *COUNT"},
      {{Item(16, "1", {"", "B"})}, 0, nullptr},
      {{}, -1, "no items; a show file lists 1 to 256 effects, one per line (\"9 ОТКРЫТО\")"},
  };
  for (const Case& c : cases) {
    WebHost page;
    page.Press(0);
    while (page.NextWakeMs() && *page.NextWakeMs() < 3000) page.Fire(*page.NextWakeMs());
    const Frame before = page.show().Drawn;
    const auto step = page.show().Step;
    const std::optional<EditRefusal> refusal = page.UseEdited(c.items, 0, 3000);
    const std::string text = ShowTextOf(c.items);
    ASSERT_TRUE(refusal) << text;
    EXPECT_EQ(c.item, refusal->item) << text;
    if (c.why) {
      EXPECT_EQ(c.why, refusal->why) << text;
    }
    // The core's own words, without the file's name and line.
    EXPECT_NE(std::string::npos, page.UseShow(text, 3000, false).find(refusal->why)) << text;
    EXPECT_EQ(nullptr, page.player().UsedShowFile()) << text;
    EXPECT_EQ(step, page.show().Step) << text;
    EXPECT_EQ(before, page.show().Drawn) << text;
  }

  const std::vector<EditedItem> items = {Item(2, "1", {}), Item(11, "1", {"OK"}), Item(1, "1", {"AB"}),
                                         Item(9, "1", {"Пока"})};
  const std::string text = ShowTextOf(items);
  const ShowFile file = ParseShowFile(text, "show");
  double start = 0;  // the item's start in the show pressed at 0
  for (int from = 0; from < 4; ++from) {
    const double edit = 700;
    WebHost edited, shown;
    ASSERT_FALSE(edited.UseEdited(items, from, edit));
    EXPECT_EQ(from, edited.player().CurrentItem());
    EXPECT_EQ(items[static_cast<std::size_t>(from)].effect, edited.player().CurrentLabel());
    ASSERT_EQ("", shown.UseShow(text, 0, true));
    // Tick for tick what the show pressed at 0 plays from the item's start.
    for (int tick = 0; tick < 60 && edited.NextWakeMs(); ++tick) {
      const double wake = *edited.NextWakeMs();
      edited.Fire(wake);
      while (shown.NextWakeMs() && *shown.NextWakeMs() <= start + wake - edit)
        shown.Fire(*shown.NextWakeMs());
      ASSERT_TRUE(SameFrame(shown.show().Drawn, edited.show().Drawn))
          << "item " << from << ", " << wake - edit << " ms into it";
    }
    const ShowItem& item = file.items[static_cast<std::size_t>(from)];
    start += static_cast<double>(item.count * item.run.lengthMs);
  }
}

TEST(WebHost, AnErrorInAHandlerIsShownAndTheShowGoesOn) {
  WebHost page;
  page.Press(0);
  page.show().CurrentText = {};  // the next glyph of the running line is out of range
  page.show().Tick = 5;
  ASSERT_TRUE(page.Fire(20));
  EXPECT_EQ(1u, page.player().ErrorCount());
  EXPECT_EQ("Range check error", page.player().LastError());
  EXPECT_TRUE(page.NextWakeMs()) << "the timer keeps ticking";
}

// The board's stream: each picture drawn at once, the one that stands again
// 100 and 200 ms after it came and then every 800 ms, as LiveOutput sends.
TEST(SerialStream, SendsEachPictureAtOnceAndRepeatsTheOneThatStands) {
  SerialStream stream;
  EXPECT_FALSE(stream.NextDueMs());
  Frame dark{}, lit{};
  lit[3] = 0x41;
  const std::vector<double> sentAt = [&] {
    std::vector<double> at;
    for (double now = 1000; now <= 3500; now += 10) {
      const bool second = now >= 2300;  // a new picture 1300 ms after the first
      if (const auto frame = stream.Take(second ? lit : dark, second ? 8 : 7, now)) {
        EXPECT_EQ(*frame, live::SerialFrame(second ? lit : dark)) << now;
        at.push_back(now);
      }
    }
    return at;
  }();
  EXPECT_EQ(sentAt, (std::vector<double>{1000, 1100, 1200, 2000, 2300, 2400, 2500, 3300}));
  EXPECT_EQ(stream.NextDueMs(), 4100);
}

// Pictures 5 ms apart on a line that takes 8.77 ms a frame: the newest
// goes whenever the line is free, and the last one is not lost.
TEST(SerialStream, KeepsTheLinesPaceWithTheNewestPicture) {
  SerialStream stream(115200);
  std::vector<std::pair<double, std::uint8_t>> sent;  // when, and the picture's first column
  Frame picture{};
  for (int i = 0; i <= 20; ++i) {
    const double now = 5.0 * i;
    picture[0] = static_cast<std::uint8_t>(i);
    if (const auto frame = stream.Take(picture, static_cast<std::uint64_t>(i) + 1, now))
      sent.emplace_back(now, (*frame)[3]);
    // The page wakes when a frame waits for the line, as it does for a tick.
    if (const auto due = stream.NextDueMs(); due && *due < now + 5) {
      if (const auto frame = stream.Take(picture, static_cast<std::uint64_t>(i) + 1, *due))
        sent.emplace_back(*due, (*frame)[3]);
    }
  }
  // The last picture, held back, goes when the line is free.
  if (const double due = *stream.NextDueMs(); due < 120) {
    if (const auto frame = stream.Take(picture, 21, due)) sent.emplace_back(due, (*frame)[3]);
  }
  ASSERT_GE(sent.size(), 2u);
  for (std::size_t k = 1; k < sent.size(); ++k) {
    EXPECT_GE(sent[k].first - sent[k - 1].first, 8.76) << k;  // never faster than the line
    EXPECT_GT(sent[k].second, sent[k - 1].second) << k;       // always a newer picture
  }
  EXPECT_EQ(sent.back().second, 20);  // the last picture goes
  EXPECT_LE(sent.back().first, 100 + 2 * 8.77);
}

}  // namespace
}  // namespace runline
