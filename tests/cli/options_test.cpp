// The table of options, as both programs read it.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace runline {
namespace {

std::string RefusalOf(Program program, const std::vector<std::string>& args) {
  try {
    if (program == Program::kWindow) {
      ParseWindowArgs(args);
    } else {
      const CommandLine o = ParseCommandLine(program, args);
      RefuseWithoutLive(program, o);
      RefuseLayoutOfBoard(o);
    }
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(OptionTable, EveryOptionHasOneNameASetterAndItsLinesInTheHelpOfEachProgramThatTakesIt) {
  std::set<std::string_view> names;
  for (const OptionEntry& e : OptionTable()) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    if (!e.alias.empty()) {
      EXPECT_TRUE(names.insert(e.alias).second) << e.alias;
    }
    EXPECT_NE(e.set, nullptr) << e.name;
    EXPECT_EQ(e.kind == Kind::kNumber, e.min < e.max) << e.name;
    EXPECT_EQ(e.kind == Kind::kWord, !e.words.empty()) << e.name;
    for (const Program program : {Program::kWindow, Program::kExporter}) {
      if ((static_cast<int>(e.takes) & static_cast<int>(program)) == 0 || e.name == "--format") continue;
      std::string help;
      for (const Section s : {Section::kOptions, Section::kLive, Section::kLayout, Section::kBoard})
        help += OptionsHelp(program, s);
      EXPECT_NE(help.find(" " + std::string(e.name) + " "), std::string::npos)
          << e.name << " in the help of program " << static_cast<int>(program);
    }
  }
}

TEST(OptionTable, BothProgramsReadTheSameOptionsAlikeInBothSpellings) {
  for (const Program program : {Program::kWindow, Program::kExporter}) {
    const std::string live(LiveOptionOf(program));
    const CommandLine o = ParseCommandLine(
        program, {live + "=ddp://127.0.0.1", "--matrix=32x8", "--window", "center", "--order", "grb",
                  "--scale=2", "--universe-size", "512", "--origin=bottom-right", "--text", "Привет"});
    ASSERT_TRUE(o.live);
    EXPECT_EQ(o.layout.Width(), 32);
    EXPECT_EQ(o.layout.window, live::Window::kCentre);
    EXPECT_EQ(o.layout.order, (std::array<std::uint8_t, 3>{1, 0, 2}));
    EXPECT_EQ(o.layout.scale, 2) << "with a live output, --scale is the layout's";
    EXPECT_EQ(o.scale, 1);
    EXPECT_EQ(o.layout.UniverseSize(), 512);
    EXPECT_EQ(o.layout.origin, live::Corner::kBottomRight);
    EXPECT_TRUE(o.phrases);
  }
}

// One line each, the same from both programs (but the live option's name).
TEST(OptionTable, BothProgramsRefuseAlike) {
  struct Case {
    std::vector<std::string> args;  // LIVE stands for --send or --live
    std::string says;
  };
  const Case cases[] = {
      {{"--shwo", "x"}, "unknown option '--shwo' (see --help)"},
      {{"myshow.txt"}, "unknown option 'myshow.txt' (see --help)"},
      {{"LIVE", "artnet://127.0.0.1", "--matrx", "32x8"}, "unknown option '--matrx' (see --help)"},
      {{"LIVE", "ddp://127.0.0.1", "--rows", "8", "--rows=7"}, "--rows is given twice"},
      {{"LIVE", "ddp://127.0.0.1", "LIVE", "ddp://127.0.0.1"}, "LIVE is given twice"},
      {{"--text", "a", "--show", "x"}, "--show: give one of --text, --phrases and --show, once"},
      {{"LIVE", "ddp://127.0.0.1", "--offset", "0,1", "--window=left"},
       "--window: give --offset or --window, not both"},
      {{"LIVE", "ddp://127.0.0.1", "--serpentine=yes"}, "--serpentine takes no value"},
      {{"LIVE", "ddp://127.0.0.1", "--matrix"}, "--matrix: a value is missing"},
      {{"LIVE", "ddp://127.0.0.1", "--brightness", "x"}, "--brightness: 'x' is not a percentage 0 to 100"},
      {{"LIVE", "ddp://127.0.0.1", "--led-current", "1001"},
       "--led-current: '1001' is not a whole number from 1 to 1000"},
      {{"LIVE", "ddp://127.0.0.1", "--scale", "-0"}, "--scale: '-0' is not a whole number from 1 to 16"},
      {{"LIVE", "ddp://127.0.0.1", "--window", "middle"}, "--window: 'middle' is not left, centre or right"},
      {{"LIVE", "ddp://127.0.0.1", "--origin", "top"},
       "--origin: 'top' is not top-left, top-right, bottom-left or bottom-right"},
      {{"LIVE", "ddp://127.0.0.1", "--offset", "--1,0"},
       "--offset: '--1,0' is not X,Y in pixels of the matrix"},
      {{"--matrix", "32x8", "--text", "a"}, "--matrix applies to LIVE only"},
      {{"LIVE", "serial:///tmp/no-such-board", "--panel", "8x8"},
       "--panel lays out a pixel controller; a serial:// board is laid out when it is built"},
      {{"LIVE", "nope"}, "LIVE: 'nope': not a URL"},
  };
  for (const Case& c : cases) {
    for (const Program program : {Program::kWindow, Program::kExporter}) {
      const std::string live(LiveOptionOf(program));
      std::vector<std::string> args = c.args;
      for (std::string& a : args) {
        if (a == "LIVE") a = live;
      }
      std::string says = c.says;
      if (const std::size_t at = says.find("LIVE"); at != std::string::npos) says.replace(at, 4, live);
      const std::string refusal = RefusalOf(program, args);
      EXPECT_EQ(refusal.substr(0, says.size()), says) << ::testing::PrintToString(args);
    }
  }
}

// Every option of the table, given twice, is refused with the same words
// in both programs, whatever the option is: the first one is never quietly
// replaced by the last.
TEST(OptionTable, EveryOptionGivenTwiceIsRefusedAlike) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "runline-options-twice";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "show.txt") << "9 A\n";
  std::ofstream(dir / "words.txt") << "A\n";
  // A value each option takes, where its kind gives none.
  const std::map<std::string_view, std::string> texts = {
      {"--press-at", "0"},
      {"--effect", "7"},
      {"--text", "A"},
      {"--phrases", (dir / "words.txt").string()},
      {"--show", (dir / "show.txt").string()},
      {"--output", "x"},
      {"--format", "c"},
      {"--send", "ddp://127.0.0.1"},
      {"--live", "ddp://127.0.0.1"},
      {"--color", "FF0000"},
      {"--matrix", "32x8"},
      {"--offset", "0,0"},
      {"--panel", "32x8"},
      {"--order", "RGB"},
      {"--gamma", "2.2"},
      {"--board", "uno"},
      {"--upload", "/dev/ttyUSB0"},
  };
  for (const OptionEntry& e : OptionTable()) {
    std::vector<std::string> value;
    if (e.kind == Kind::kNumber) value = {std::to_string(e.min)};
    if (e.kind == Kind::kWord) value = {std::string(e.words.substr(0, e.words.find('|')))};
    if (e.kind == Kind::kText) {
      ASSERT_TRUE(texts.count(e.name)) << e.name << ": give it a value here";
      value = {texts.at(e.name)};
    }
    for (const Program program : {Program::kWindow, Program::kExporter}) {
      if ((static_cast<int>(e.takes) & static_cast<int>(program)) == 0) continue;
      for (const std::string_view second : {e.name, e.alias}) {
        if (second.empty()) continue;
        std::vector<std::string> args{std::string(e.name)};
        args.insert(args.end(), value.begin(), value.end());
        args.emplace_back(second);
        args.insert(args.end(), value.begin(), value.end());
        EXPECT_EQ(RefusalOf(program, args), std::string(second) + " is given twice")
            << ::testing::PrintToString(args) << " in program " << static_cast<int>(program);
      }
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(OptionTable, EachProgramTakesOnlyItsOwn) {
  EXPECT_EQ(RefusalOf(Program::kWindow, {"--format", "c"}), "unknown option '--format' (see --help)");
  EXPECT_EQ(RefusalOf(Program::kWindow, {"--live", "ddp://127.0.0.1"}),
            "unknown option '--live' (see --help)");
  EXPECT_EQ(RefusalOf(Program::kExporter, {"--send", "ddp://127.0.0.1"}),
            "unknown option '--send' (see --help)");
  EXPECT_EQ(RefusalOf(Program::kWindow, {"--scale", "2"}), "--scale applies to --send only");
  EXPECT_EQ(RefusalOf(Program::kExporter, {"--scale", "2"}), "(accepted)") << "a picture's scale";
  EXPECT_EQ(RefusalOf(Program::kWindow, {"--help", "--bogus"}), "unknown option '--bogus' (see --help)")
      << "every argument is read before the help is shown";
}

TEST(PressList, AcceptsAscendingWholeMilliseconds) {
  EXPECT_EQ(ParsePressList("0"), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(ParsePressList("0,1500,1500,40000"), (std::vector<std::int64_t>{0, 1500, 1500, 40000}));
  EXPECT_EQ(ParsePressList("0,1000000000000").back(), kMaxPressMs);
}

TEST(PressList, RefusesMalformedOrUnorderedLists) {
  for (const char* bad : {"", ",", "0,", ",0", "1", "0,-5", "0,-0", "0,abc", "0,1.5", "0,20,10", "0, 5",
                          "0,+5", "0,99999999999999999999", "0,1000000000001"}) {
    EXPECT_THROW(ParsePressList(bad), UsageError) << "'" << bad << "'";
  }
  std::string many = "0";
  for (std::size_t i = 1; i <= kMaxPresses; ++i) many += ",1";
  EXPECT_THROW(ParsePressList(many), UsageError) << "more than 1000 presses";
}

}  // namespace
}  // namespace runline
