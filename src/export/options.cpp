#include "export/options.h"

#include <algorithm>

namespace runline {

namespace {

// "png gif" as a message lists them: "png and gif".
std::string FormatList(std::string_view formats) {
  std::string out(formats);
  const std::size_t last = out.rfind(' ');
  if (last == std::string::npos) return out;
  out.replace(last, 1, " and ");
  for (std::size_t at = out.find(' '); at < last; at = out.find(' ', at + 2)) out.replace(at, 1, ", ");
  return out;
}

bool TakenBy(std::string_view formats, std::string_view format) {
  for (std::size_t start = 0;;) {
    const std::size_t space = formats.find(' ', start);
    if (formats.substr(start, space - start) == format) return true;
    if (space == std::string_view::npos) return false;
    start = space + 1;
  }
}

// The options of a file, against the format that --format chose.
void CheckFileOptions(ExportOptions& o) {
  const FormatTraits& format = TraitsOf(o.format);
  for (const CommandLine::Given& g : o.given) {
    if (!g.entry->formats.empty() && !TakenBy(g.entry->formats, format.name))
      throw UsageError(g.name + " applies to --format " + FormatList(g.entry->formats) + " only");
  }
  const std::string formatName = o.FormatLabel();
  if (o.effects) {
    // The effects' moments are those of the show started once at 0.
    if (o.Has("--press-at"))
      throw UsageError("--effect plays the show pressed once at 0; leave out --press-at");
    if (o.from || o.to) throw UsageError("--effect chooses the span itself; leave out --from and --to");
    if (format.moment && o.effects->first != o.effects->last) {
      throw UsageError(formatName + " shows one moment: --effect takes one effect, not a range");
    }
    if (format.moment && !o.at) o.at = 0;  // the effect's first picture
  }
  if (format.moment && !o.at) throw UsageError(formatName + " needs --at MS, the moment to show");
  if (o.from && o.to && *o.from > *o.to) throw UsageError("--from must not be later than --to");
  if (format.binary && !o.output) {
    throw UsageError(formatName + " needs -o FILE (or -o - for standard output)");
  }
}

bool WritesFile(const OptionEntry& e) { return (e.needs & kWritesFile) != 0; }

// Whether `e` chooses the show, which the test pattern replaces.
bool ChoosesShow(const OptionEntry& e) {
  return e.name == "--text" || e.name == "--phrases" || e.name == "--show" || e.name == "--press-at" ||
         e.name == "--effect";
}

// --board writes the board through --upload, or its image as --format hex;
// the sign's settings, --upload and --pattern need it.
void CheckBoard(ExportOptions& o) {
  RefuseWithoutBoard(o);
  if (o.format == Format::kHex && !o.board) throw UsageError("--format hex needs --board BOARD");
  if (!o.board) return;
  if (o.live) throw UsageError("--board writes the show to a board; --live sends it instead");
  if (o.uploadPort) {
    if (const auto file = o.FirstGiven(WritesFile))
      throw UsageError(*file + " writes a file; --upload writes the board instead");
    o.format = Format::kHex;  // the same image, to the board
  } else if (o.format != Format::kHex) {
    throw UsageError("--board needs --upload PORT, or --format hex to write a file");
  }
  if (!o.pattern) return;
  if (const auto show = o.FirstGiven(ChoosesShow))
    throw UsageError("--pattern writes the test pattern in place of the show; leave out " + *show);
}

// What the options need of each other.
void CheckTogether(ExportOptions& o) {
  if (o.show && o.effects) throw UsageError("--show plays its own effects; leave out --effect");
  if (o.live) {
    if (const auto file = o.FirstGiven(WritesFile))
      throw UsageError(*file + " writes a file; --live sends the show instead");
  }
  RefuseWithoutLive(Program::kExporter, o);
  CheckBoard(o);
  if (!o.live) return CheckFileOptions(o);
  if (o.effects && o.Has("--press-at")) {
    throw UsageError("--effect plays the show pressed once at 0; leave out --press-at");
  }
  RefuseLayoutOfBoard(o);
}

// "the ending .h or .bin" of a format's files; "another ending" for none.
std::string EndingsOf(const FormatTraits& format) {
  std::string endings = std::string(format.extensions) + " " + std::string(format.alsoWrites);
  std::vector<std::string> each;
  for (std::size_t start = 0; start < endings.size();) {
    const std::size_t space = std::min(endings.find(' ', start), endings.size());
    if (space > start) each.push_back(endings.substr(start, space - start));
    start = space + 1;
  }
  return each.empty() ? "another ending" : "the ending " + OneOf(each);
}

// --format's, or the one -o's name ends with (trace when it names none);
// a name whose ending is another format's is refused.
void ChooseFormat(ExportOptions& o) {
  const std::string ending = o.output && *o.output != "-" ? FileEnding(*o.output) : "";
  if (!o.formatName) {
    if (const std::optional<Format> chosen = FormatOfEnding(ending)) {
      o.format = *chosen;
      o.formatFromName = true;
    }
    return;
  }
  const std::optional<Format> format = FormatNamed(*o.formatName);
  if (!format) {
    throw UsageError("--format: unknown format " + Quoted(*o.formatName) + " (" +
                     FormatNames(nullptr, " or ") + ")");
  }
  o.format = *format;
  if (!WritesEnding(o.format, ending)) {
    throw UsageError(o.FormatLabel() + ": -o " + Quoted(*o.output) + " names a " +
                     std::string(TraitsOf(*FormatOfEnding(ending)).name) + " file; give it " +
                     EndingsOf(TraitsOf(o.format)) + " or leave out --format");
  }
}

}  // namespace

std::string ExportOptions::FormatLabel() const {
  const std::string name(TraitsOf(format).name);
  return formatFromName ? name + " (from -o's name)" : "--format " + name;
}

ShowRequest RequestOf(const ExportOptions& o) {
  return {o.presses, o.phrases ? &*o.phrases : nullptr, o.show, o.effects};
}

ExportOptions ParseExportArgs(const std::vector<std::string>& args) {
  ExportOptions o;
  static_cast<CommandLine&>(o) = ParseCommandLine(Program::kExporter, args);
  ChooseFormat(o);
  if (o.help || o.version) return o;
  if (o.effectSpan) o.effects = EffectRange{(*o.effectSpan)[0], (*o.effectSpan)[1]};
  CheckTogether(o);
  return o;
}

std::string ExportUsage() {
  return R"(Usage: runline-export [--format trace|png|gif|c|packed] [--press-at T1,T2,...] [options] [-o FILE]
       runline-export --live URL [--press-at T1,T2,... | --effect N[-M]] [--loop] [layout options]
       runline-export --board BOARD [the sign's settings] [--pattern] --upload PORT | --format hex [-o FILE]

Plays the running-line show on a virtual clock, without waiting, and writes it out;
with --live, plays it in real time on a network LED controller.
Time 0 is the first press of the start button; all times are in milliseconds.

Formats:
)" + FormatsHelp() +
         EndingsHelp() + "\nOptions:\n" + OptionsHelp(Program::kExporter, Section::kOptions) +
         "\nOn a network LED controller:\n" + OptionsHelp(Program::kExporter, Section::kLive) +
         OptionsHelp(Program::kExporter, Section::kLayout) + "\nOn a board:\n" +
         OptionsHelp(Program::kExporter, Section::kBoard) +
         R"(
Examples:
  runline-export --press-at 0,30000 -o show.trace
  runline-export --format png --at 2500 --scale 2 -o pause.png
  runline-export --format gif -o show.gif
  runline-export --format gif --from 8000 --to 16000 --scale 2 -o rising.gif
  runline-export --format gif --effect 7 -o wave.gif
  runline-export --effect 12-13 -o explosions.trace
  runline-export --format c -o runline_show.h
  runline-export --format packed -o runline_show.h
  runline-export --format gif --text "С Новым годом!" -o greeting.gif
  runline-export --live ddp://192.168.1.50 --serpentine --loop
  runline-export --live e131://192.168.1.50?universe=3 --effect 7 --color FFA000
  runline-export --show myshow.txt --board nano --modules 8 --upload /dev/ttyUSB0
  runline-export --board uno --pattern --upload /dev/ttyACM0
  runline-export --board uno --module generic --format hex -o sign.hex

Exit status: 0 done (or stopped by Ctrl+C); 1 the show did not end, the output
failed (a full disk, a closed pipe, no permission), packets could not be sent
to the controller or the board was not written; 2 bad input (an option, an -o
naming a folder or a missing folder, a URL or a host that does not resolve, a
show too large for the board, a port that is not a serial port).
)";
}

}  // namespace runline
