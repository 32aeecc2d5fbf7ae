// Every option of runline and runline-export is one entry of one table
// (cli/option_table.cpp): its name, the kind and range of its value, which
// program takes it, what it needs, its help lines and what it sets. Both
// programs read their arguments, make their --help and refuse alike through
// it: one line, exit status 2, for an unknown option, one given twice, a
// missing or bad value, or one given without what it needs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace runline {

enum class Program : std::uint8_t { kWindow = 1, kExporter = 2, kBoth = 3 };

// Where --help lists an option.
enum class Section : std::uint8_t {
  kOptions,  // the program's own and the words
  kLive,     // the live output
  kLayout,   // the layout of its pixels
  kBoard,    // the board the show is written to, and the sign on it
};

inline constexpr int kEffectCount = kLabelCount;
inline constexpr std::int64_t kMaxPressMs = 1'000'000'000'000;  // about 31 years
inline constexpr std::size_t kMaxPresses = 1000;

struct OptionEntry;

// What the options set, for both programs (each reads its part).
struct CommandLine {
  // The words and the live output, which both programs take.
  std::optional<ShowPhrases> phrases;    // --text or --phrases
  std::shared_ptr<const ShowFile> show;  // --show
  std::optional<std::string> showPath;   // its file, as given
  std::optional<live::LiveTarget> live;  // --send or --live
  live::PixelLayout layout;              // its layout options
  bool help = false;
  bool version = false;
  std::optional<Language> language;  // the window's --lang
  // The exporter's.
  std::optional<std::string> formatName;  // --format, as given
  std::vector<std::int64_t> presses{0};   // --press-at
  std::optional<std::string> output;      // -o; "-" is standard output
  std::optional<std::int64_t> at;         // png: the moment to show
  int scale = 1;                          // png, gif: pixels per pixel (with a live output: the layout's)
  std::optional<int> packedVersion;       // packed: 1 for the players of version 1
  std::optional<std::int64_t> from;       // gif: the first moment
  std::optional<std::int64_t> to;         // gif: the last moment
  std::optional<std::array<int, 2>> effectSpan;  // --effect N or N-M: the first and the last
  bool loop = false;                             // with --live: again and again until stopped
  // The board's: written through its bootloader (--upload) or as Intel HEX.
  std::optional<std::string> board;       // --board, a name of board/boards.h
  std::optional<std::string> module;      // --module: fc16, generic, parola or icstation
  std::optional<int> modules;             // --modules: how many in the chain
  std::optional<std::string> entry;       // --entry: left or right
  std::optional<int> intensity;           // --intensity: the modules' brightness
  std::optional<std::string> uploadPort;  // --upload: the serial device, as given
  bool pattern = false;                   // --pattern: the test pattern in place of the show

  // The options given, in order, each as it was spelled.
  struct Given {
    const OptionEntry* entry;
    std::string name;
  };
  std::vector<Given> given;
  // The first option given that `wanted` picks; nothing when none was.
  std::optional<std::string> FirstGiven(bool (*wanted)(const OptionEntry&)) const;
  bool Has(std::string_view name) const;
};

// The kinds of value an option takes.
enum class Kind : std::uint8_t {
  kNone,    // a switch: --loop
  kNumber,  // a whole number from `min` to `max`
  kWord,    // one of `words`, '|' between them; the setter gets its index
  kText,    // anything: the setter reads it (and may refuse it)
};

// What an option needs beside itself.
enum Needs : std::uint8_t {
  kNeedsNothing = 0,
  kLiveOnly = 1,    // a live output
  kLaysOut = 2,     // a live output with pixels to lay out (not a serial:// board)
  kWritesFile = 4,  // no live output: it is about a file
  kOnBoard = 8,     // --board (with kLiveOnly: either of them)
};

// An option's value, read: the text, and the number or the word's index.
struct OptionValue {
  std::string_view name;  // as spelled, for messages
  std::string_view text;
  std::int64_t number = 0;
};

struct OptionHelp {
  Section section = Section::kOptions;
  std::string_view lines = {};      // as --help prints them
  std::string (*made)() = nullptr;  // or made when asked (lines of other tables)
};

struct OptionEntry {
  std::string_view name = {};   // "--output"
  std::string_view alias = {};  // "-o"; "" for none
  Program takes = Program::kBoth;
  Kind kind = Kind::kText;
  std::int64_t min = 0, max = 0;  // kNumber
  std::string_view words = {};    // kWord
  std::string_view unit = {};     // kNumber: what it counts, as messages say it
  // How a bad value is told, after "is not "; "" for "a whole number [of
  // UNIT] from MIN to MAX" (kNumber) or the words, "or" before the last (kWord).
  std::string_view refusal = {};
  std::uint8_t needs = kNeedsNothing;  // a set of Needs
  // The exporter's formats that take it, ' ' between them; "" for all.
  std::string_view formats = {};
  // Options of one group exclude each other; `group` says so to the user.
  std::string_view group = {};
  OptionHelp help = {};
  OptionHelp windowHelp = {};  // runline's help, where it differs from `help`
  void (*set)(const OptionValue& value, CommandLine& o) = nullptr;
};

// Every option of both programs, in the order --help lists them.
std::span<const OptionEntry> OptionTable();

// The options of `program` in args (without the program's name), read and
// checked alone: UsageError for the first one that is refused. With a live
// output, --scale is the size of an LED on its matrix (layout.scale).
// What needs a live output is checked by RefuseWithoutLive and
// RefuseLayoutOfBoard, which the program calls among its own checks.
CommandLine ParseCommandLine(Program program, const std::vector<std::string>& args);

// runline's options, read and checked together: UsageError for the first
// one refused. Nothing is left for Qt: runline takes what the table lists.
CommandLine ParseWindowArgs(const std::vector<std::string>& args);

// UsageError for the first option given that needs a live output when
// there is none: "--matrix applies to --send only".
void RefuseWithoutLive(Program program, const CommandLine& o);
// UsageError for the first option given that is about a board (the sign's
// settings, --upload, --pattern) without --board.
void RefuseWithoutBoard(const CommandLine& o);
// UsageError for the first layout option given with a live output that
// takes none, a serial:// board, laid out when it was built.
void RefuseLayoutOfBoard(const CommandLine& o);

// The help lines of `program`'s options in `section`, in the table's order.
std::string OptionsHelp(Program program, Section section);

// The live option's name in `program`: --send or --live.
std::string_view LiveOptionOf(Program program);

// "0,1500,40000": ascending whole milliseconds, the first 0.
std::vector<std::int64_t> ParsePressList(std::string_view text);

}  // namespace runline
