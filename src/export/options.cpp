#include "export/options.h"

#include <charconv>
#include <utility>

#include "cli/live_options.h"

namespace runline {

std::int64_t ParseMs(std::string_view option, std::string_view text, std::int64_t max) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end || value < 0 || value > max) {
    throw UsageError(std::string(option) + ": " + Quoted(text) +
                     " is not a whole number of milliseconds from 0 to " + std::to_string(max));
  }
  return value;
}

std::vector<std::int64_t> ParsePressList(std::string_view text) {
  std::vector<std::int64_t> presses;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (presses.size() == kMaxPresses) {
      throw UsageError("--press-at: more than " + std::to_string(kMaxPresses) + " presses");
    }
    presses.push_back(ParseMs("--press-at", item));
    if (presses.size() > 1 && presses.back() < presses[presses.size() - 2]) {
      throw UsageError("--press-at: the times must be in ascending order");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (presses.front() != 0) throw UsageError("--press-at: the first press must be at 0 ms");
  return presses;
}

EffectRange ParseEffectRange(std::string_view text) {
  auto number = [&](std::string_view part) {
    int n = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (part.empty() || ec != std::errc{} || ptr != part.data() + part.size() || n < 1 || n > kEffectCount) {
      throw UsageError("--effect: " + Quoted(text) + " is not an effect from 1 to " +
                       std::to_string(kEffectCount) + " or a range N-M of them");
    }
    return n;
  };
  const std::size_t dash = text.find('-');
  EffectRange range;
  range.first = number(text.substr(0, dash));
  range.last = dash == std::string_view::npos ? range.first : number(text.substr(dash + 1));
  if (range.first > range.last) throw UsageError("--effect: " + Quoted(text) + " ends before it starts");
  return range;
}

ShowRequest RequestOf(const ExportOptions& o) {
  return {o.presses, o.phrases ? &*o.phrases : nullptr, o.show, o.effects};
}

ExportOptions ParseExportArgs(const std::vector<std::string>& args) {
  ExportOptions o;
  bool pressesGiven = false;
  // The options that write a file, and those of --live, as given first.
  std::optional<std::string> fileOption, liveOption;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // --scale is the exporter's own: pixels per LED of a picture, or with
    // --live of the controller's matrix.
    if (SplitOption(args[i]).name != "--scale" && TakeSharedOption(args, i, "--live", o)) {
      if (!liveOption) liveOption = o.layoutOption;  // the first layout option, if that was one
      continue;
    }
    OptionAt option(args, i);
    const std::string name = option.name();
    auto value = [&] { return option.Value(); };
    if (name == "-h" || name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--format") {
      const std::string v = value();
      const std::optional<Format> format = FormatNamed(v);
      if (!format) {
        throw UsageError("--format: unknown format " + Quoted(v) + " (" + FormatNames(nullptr, " or ") + ")");
      }
      o.format = *format;
    } else if (name == "--loop") {
      option.NoValue();
      o.loop = true;
      if (!liveOption) liveOption = name;
    } else if (name == "--at") {
      o.at = ParseMs(name, value());
    } else if (name == "--from") {
      o.from = ParseMs(name, value());
    } else if (name == "--to") {
      o.to = ParseMs(name, value());
    } else if (name == "--scale") {
      const std::string v = value();
      int scale = 0;
      const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), scale);
      if (v.empty() || ec != std::errc{} || ptr != v.data() + v.size() || scale < 1 || scale > 16) {
        throw UsageError("--scale: " + Quoted(v) + " is not a whole number from 1 to 16");
      }
      o.scale = scale;
    } else if (name == "--packed-version") {
      const std::string v = value();
      if (v != "1" && v != "2") throw UsageError("--packed-version: " + Quoted(v) + " is not 1 or 2");
      o.packedVersion = v[0] - '0';
    } else if (name == "--press-at") {
      o.presses = ParsePressList(value());
      pressesGiven = true;
    } else if (name == "--effect") {
      o.effects = ParseEffectRange(value());
    } else if (name == "-o" || name == "--output") {
      o.output = value();
      if (o.output->empty()) throw UsageError(name + ": the file name is empty");
    } else {
      throw UsageError("unknown option " + Quoted(args[i]) + " (see --help)");
    }
    if (name == "--help" || name == "--version") option.NoValue();
    for (const char* file : {"--format", "--at", "--from", "--to", "--packed-version", "-o", "--output"}) {
      if (name == file && !fileOption) fileOption = name;
    }
  }
  if (o.help || o.version) return o;
  if (o.show && o.effects) throw UsageError("--show plays its own effects; leave out --effect");
  if (o.live && fileOption) throw UsageError(*fileOption + " writes a file; --live sends the show instead");
  if (!o.live && liveOption) throw UsageError(*liveOption + " applies to --live only");
  if (o.live && o.effects && pressesGiven) {
    throw UsageError("--effect plays the show pressed once at 0; leave out --press-at");
  }
  if (o.live) {
    CheckLiveLayout(o, o.scale != 1 ? std::optional<std::string>("--scale") : std::nullopt);
    o.layout.scale = std::exchange(o.scale, 1);
    return o;
  }
  const FormatTraits& format = TraitsOf(o.format);
  const std::string formatName = "--format " + std::string(format.name);
  auto onlyFor = [&](bool given, bool FormatTraits::*takes, const char* option) {
    if (given && !(format.*takes)) {
      throw UsageError(std::string(option) + " applies to --format " + FormatNames(takes, " and ") + " only");
    }
  };
  onlyFor(o.at.has_value(), &FormatTraits::moment, "--at");
  onlyFor(o.scale != 1, &FormatTraits::scale, "--scale");
  onlyFor(o.from || o.to, &FormatTraits::fromTo, "--from and --to");
  if (o.packedVersion && o.format != Format::kPacked)
    throw UsageError("--packed-version applies to --format packed only");
  if (o.effects) {
    // The effects' moments are those of the show started once at 0.
    if (pressesGiven) throw UsageError("--effect plays the show pressed once at 0; leave out --press-at");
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
  return o;
}

std::string ExportUsage() {
  return R"(Usage: runline-export [--format trace|png|gif|c|packed] [--press-at T1,T2,...] [options] [-o FILE]
       runline-export --live URL [--press-at T1,T2,... | --effect N[-M]] [--loop] [layout options]

Plays the running-line show on a virtual clock, without waiting, and writes it out;
with --live, plays it in real time on a network LED controller.
Time 0 is the first press of the start button; all times are in milliseconds.

Formats:
)" + FormatsHelp() +
         R"(
Options:
  --press-at T1,T2,...  presses of the start button, ascending, the first 0
                        (default: 0); a press at the moment of a tick comes after it
  --at MS               png: the moment; the picture is the one last drawn at or
                        before it
  --effect N, --effect N-M
                        effect N (1 to 19), or effects N to M, alone: from the
                        moment its label lights up to the moment the next one
                        does (effect 19: to the show's last tick). trace keeps
                        the show's times; gif, c and packed start with the
                        picture at that moment (no 2-s hold unless the span
                        reaches the end); png: --at counts from effect N's
                        moment (default 0). Not with --press-at, --from or --to
)" + std::string(WordsHelp()) +
         R"(  --scale N             png, gif: enlarge every pixel to N x N (1 to 16; default 1);
                        with --live, each LED as N x N pixels of the matrix
  --packed-version N    packed: the format's version, 2 (the default, smaller) or
                        1 (for players made before version 2)
  --from MS             gif: the first moment (default 0)
  --to MS               gif: the last moment (default: the show's last tick,
                        followed by its final picture for 2 s); at most a day
                        after --from
  -o, --output FILE     write to FILE: a file is replaced whole or not at all and
                        keeps its permissions, a symlink's file is replaced and
                        the link stays, a FIFO or a device is written directly;
                        "-" is standard output; png, gif and packed are refused
                        on a terminal
  -h, --help            show this help
      --version         show the version

On a network LED controller:
  --live URL            send every picture as the sign shows it, at the show's own
                        pace, instead of writing a file; the show's last picture
                        stands 2 s, then the stream ends (E1.31: marked as ended).
                        URL is one of
)" + std::string(LiveUrlsHelp()) +
         R"(                        With --effect, only that span is played, in real time.
                        170 pixels go in each E1.31 universe; the source's id is
                        kept in $XDG_CONFIG_HOME/runline (~/.config/runline)
  --loop                start again after the last picture has stood 2 s, until
                        Ctrl+C
)" + live::LayoutOptionsHelp(false) +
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

Exit status: 0 done (or stopped by Ctrl+C); 1 the show did not end, the output
failed (a full disk, a closed pipe, no permission) or packets could not be sent
to the controller; 2 bad input (an option, an -o naming a folder or a missing
folder, a URL or a host that does not resolve).
)";
}

}  // namespace runline
