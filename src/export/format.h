// The output formats of runline-export: each one is an entry of this table
// (its name, its lines in --help, and the function that writes it, in the
// format's own source file; the options it takes say so in their entries of
// cli/options.h). The format is read once,
// from --format or else from the ending of -o's name (its entry's
// `extensions`); the rest of the program asks this table, so that a format
// is added with one source file and one line here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace runline {

class ByteSink;
class ShowStream;
struct ExportOptions;

enum class Format { kTrace, kPng, kGif, kC, kPacked, kHex };

// Writes the show in its format; each is defined in the format's own file.
using FormatWriter = void (*)(const ShowStream& show, const ExportOptions& o, ByteSink& out);
void WriteTraceFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out);   // trace.cpp
void WritePngFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out);     // png.cpp
void WriteGifFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out);     // gif.cpp
void WriteCFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out);       // firmware_frames.cpp
void WritePackedFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out);  // packed.cpp
void WriteHexFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out);     // hex.cpp

struct FormatTraits {
  Format format;
  std::string_view name;  // as --format spells it
  bool binary;            // needs -o and is refused on a terminal
  bool moment;            // shows one moment: needs --at, --effect takes one effect
  std::string_view help;  // its lines under "Formats:" in --help
  FormatWriter write;
  // The endings of -o's name that choose it when --format is not given, ' '
  // between them (".h .bin"); an ending chooses one format only.
  std::string_view extensions = {};
  // Endings it writes too, though they choose another format: -o NAME.h
  // with --format c.
  std::string_view alsoWrites = {};
};

// Whether `word` is one of the words of `list`, ' ' between them.
constexpr bool HoldsWord(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (list.substr(0, space) == word) return true;
    list = space == std::string_view::npos ? std::string_view{} : list.substr(space + 1);
  }
  return false;
}

// clang-format off
inline constexpr std::array<FormatTraits, 6> kFormats{{
    // format         name      binary moment
    {Format::kTrace,  "trace",  false, false,
     R"(  trace   one line per tick that ran a state (the default):
            <n> <t_ms> <step> <interval_ms> <labels> <frame>
          labels: the highlighted labels after the tick, e.g. 1 or 3,19;
          frame: the 96 visible columns as drawn, 2 hex digits each, column 0
          first, bit r = row r from the top
)", WriteTraceFormat, ".txt .trace"},
    {Format::kPng,    "png",    true,  true,
     R"(  png     the sign's picture (674 x 51 pixels) at one moment; needs --at and -o
)", WritePngFormat, ".png"},
    {Format::kGif,    "gif",    true,  false,
     R"(  gif     an animation that loops forever: the sign every 20 ms; needs -o
)", WriteGifFormat, ".gif"},
    {Format::kC,      "c",      false, false,
     R"(  c       a C header for firmware: the distinct frames at tick resolution as
          runline_frames[N][96] and their durations runline_frame_ms[N];
          the pictures must stop changing within a day of the first press
)", WriteCFormat, "", ".h"},
    {Format::kPacked, "packed", true,  false,
     R"(  packed  the frames and durations of c in a few kilobytes, for the player
          in firmware/ (docs/packed-format.md); -o NAME.h writes a C header
          (runline_show[], in flash on AVR), any other name the bytes; needs -o
)", WritePackedFormat, ".h .bin"},
    {Format::kHex,    "hex",    false, false,
     R"(  hex     what --board BOARD writes to the board (its player, the sign's
          settings and the show) as Intel HEX, for avrdude:
          avrdude -c arduino -p m328p -P PORT -U flash:w:sign.hex:i
)", WriteHexFormat},
}};
// clang-format on

static_assert(
    [] {
      for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (static_cast<std::size_t>(kFormats[i].format) != i) return false;
      }
      return true;
    }(),
    "kFormats is in the order of the enum");

// An ending chooses one format at most.
static_assert(
    [] {
      for (std::size_t i = 0; i < kFormats.size(); ++i) {
        for (std::string_view list = kFormats[i].extensions; !list.empty();) {
          const std::size_t space = list.find(' ');
          for (std::size_t j = 0; j < i; ++j) {
            if (HoldsWord(kFormats[j].extensions, list.substr(0, space))) return false;
          }
          list = space == std::string_view::npos ? std::string_view{} : list.substr(space + 1);
        }
      }
      return true;
    }(),
    "an ending chooses one format");

constexpr const FormatTraits& TraitsOf(Format format) { return kFormats[static_cast<std::size_t>(format)]; }

// The format that --format names; none for an unknown name.
std::optional<Format> FormatNamed(std::string_view name);

// The ending of a file's name as the table lists endings, in small letters:
// ".gif" of "shop.GIF"; empty for none ("-", "show", ".hidden", "a.d/show").
std::string FileEnding(std::string_view path);
// The format whose `extensions` hold this ending; none when no format's do.
std::optional<Format> FormatOfEnding(std::string_view ending);
// Whether `format` writes files of this ending: its own, those it also
// writes, and any ending that chooses no format.
bool WritesEnding(Format format, std::string_view ending);
// The endings that choose a format, for --help, a line each.
std::string EndingsHelp();

// The names of the formats that have `trait` (all of them for nullptr),
// joined for a message: "png and gif", "trace, png, gif, c or packed".
std::string FormatNames(bool FormatTraits::*trait, std::string_view lastJoin);

// Every format's lines for --help, in the table's order.
std::string FormatsHelp();

}  // namespace runline
