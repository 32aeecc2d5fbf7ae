// The table of every option of both programs: one entry each, in the order
// --help lists them, with the lines it prints and what each value sets.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "base/numbers.h"
#include "board/boards.h"
#include "cli/live_options.h"
#include "cli/options.h"

namespace runline {

namespace {

using live::LiveError;

// Every value refused here reads as NAME: "VALUE" is not WHY, e.g. `--gamma: "x" is not a number
// from 0.1 to 10, e.g. 2.2`.
[[noreturn]] void Refuse(const OptionValue& v, std::string_view why) {
  throw UsageError(std::string(v.name) + ": " + Quoted(v.text) + " is not " + std::string(why));
}

// Returns -1 for any character that is not a hex digit in either case, which ColorOf checks for.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RRGGBB or #RRGGBB.
live::Rgb ColorOf(const OptionValue& v) {
  // One leading '#' is dropped, then exactly six hex digits must remain; "#FF8000" gives {255,
  // 128, 0}.
  std::string_view hex = v.text;
  if (hex.starts_with('#')) hex.remove_prefix(1);
  std::uint8_t bytes[3] = {};
  bool ok = hex.size() == 6;
  for (std::size_t i = 0; ok && i < 3; ++i) {
    // Each pair of digits makes one byte, high digit first: "80" is 8 * 16 + 0 = 128. The loop
    // stops at the first pair that is not both digits.
    const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    ok = hi >= 0 && lo >= 0;
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  if (!ok) Refuse(v, "a colour RRGGBB in hex digits, e.g. FF0000");
  return {bytes[0], bytes[1], bytes[2]};
}

// A permutation of R, G and B, in either case.
std::array<std::uint8_t, 3> OrderOf(const OptionValue& v) {
  // Exactly three letters; order[i] is the place in "RGB" of the i-th letter after upper-casing
  // it, so "grb" gives {1, 0, 2}.
  const std::string_view text = v.text;
  std::array<std::uint8_t, 3> order{};
  bool ok = text.size() == 3;
  for (std::size_t i = 0; ok && i < 3; ++i) {
    const std::size_t at =
        std::string_view("RGB").find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    // The count looks for the letter exactly as written, so a character repeated as written, such
    // as "RRG", is refused.
    ok = at != std::string_view::npos && std::count(text.begin(), text.end(), text[i]) == 1;
    order[i] = static_cast<std::uint8_t>(at);
  }
  if (!ok) Refuse(v, "RGB, RBG, GRB, GBR, BRG or BGR");
  return order;
}

// The whole text must be read as one number, with nothing left after it, from 0.1 to 10. The
// negated range test also refuses NaN, since it fails both comparisons.
double GammaOf(const OptionValue& v) {
  double g = 0;
  const char* end = v.text.data() + v.text.size();
  const auto [ptr, ec] = std::from_chars(v.text.data(), end, g);
  if (v.text.empty() || ec != std::errc{} || ptr != end || !(g >= 0.1 && g <= 10))
    Refuse(v, "a number from 0.1 to 10, e.g. 2.2");
  return g;
}

// Two numbers parted by one of `separators`, each read by `read`.
template <typename Read>
std::optional<std::array<int, 2>> PairOf(std::string_view text, std::string_view separators, Read read) {
  // Splits at the first separator: "96x8" with "xX" gives {96, 8}. Text with no separator, or
  // either half that `read` refuses, gives nullopt.
  const std::size_t at = text.find_first_of(separators);
  if (at == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> a = read(text.substr(0, at)), b = read(text.substr(at + 1));
  if (!a || !b) return std::nullopt;
  return std::array<int, 2>{static_cast<int>(*a), static_cast<int>(*b)};
}

// Both sides of a size and the magnitude of an offset are held to 65535.
constexpr int kLargestMatrix = 65535;

// "WxH": two whole numbers from 1 to 65535.
std::array<int, 2> SizeOf(const OptionValue& v) {
  // Either 'x' or 'X' parts the width from the height, and each must be a whole number from 1 to
  // kLargestMatrix.
  const auto size =
      PairOf(v.text, "xX", [](std::string_view n) { return WholeNumberIn(n, 1, kLargestMatrix); });
  if (!size) Refuse(v, "a size WxH, each " + RangeText(1, kLargestMatrix));
  return *size;
}

// "X,Y": each may be negative.
std::array<int, 2> OffsetOf(const OptionValue& v) {
  // A leading '-' is taken off, the rest read as a whole number from 0 to kLargestMatrix, and the
  // sign put back: "-3,4" gives {-3, 4}. The split is at the first comma, so only the numbers' own
  // signs are read here.
  const auto offset = PairOf(v.text, ",", [](std::string_view n) -> std::optional<std::int64_t> {
    const bool negative = n.starts_with('-');
    const std::optional<std::int64_t> size = WholeNumberIn(n.substr(negative ? 1 : 0), 0, kLargestMatrix);
    return size && negative ? -*size : size;
  });
  if (!offset) Refuse(v, "X,Y in pixels of the matrix, e.g. 0,4");
  return *offset;
}

// "7" or "7-9": effects from 1 to 19, the first not after the last.
std::array<int, 2> EffectSpanOf(const OptionValue& v) {
  // The text is first tried as one effect, "7" giving {7, 7}. Only when that fails is it split at
  // '-' as a range, "7-9" giving {7, 9}.
  auto effect = [](std::string_view n) { return WholeNumberIn(n, 1, kEffectCount); };
  const std::optional<std::int64_t> one = effect(v.text);
  const auto span =
      one ? std::array<int, 2>{static_cast<int>(*one), static_cast<int>(*one)} : PairOf(v.text, "-", effect);
  if (!span) Refuse(v, "an effect " + RangeText(1, kEffectCount) + " or a range N-M of them");
  // A range such as "9-7" has two valid effects, so it passes the reading above and is refused
  // here with its own message.
  if ((*span)[0] > (*span)[1])
    throw UsageError(std::string(v.name) + ": " + Quoted(v.text) + " ends before it starts");
  return *span;
}

// The URL's LiveError already quotes the URL, so only the option's name is put before it.
live::LiveTarget LiveTargetOf(const OptionValue& v) {
  try {
    return live::ParseLiveUrl(v.text);
  } catch (const LiveError& e) {
    throw UsageError(std::string(v.name) + ": " + e.what());
  }
}

// A MessageError from the words is given the option's name. ReadPhrasesFile's own UsageErrors,
// which already name --phrases, pass through unchanged.
ShowPhrases MessageOf(const OptionValue& v, bool file) {
  try {
    return file ? ReadPhrasesFile(std::string(v.text)) : PhrasesOfMessage(v.text);
  } catch (const MessageError& e) {
    throw UsageError(std::string(v.name) + ": " + e.what());
  }
}

}  // namespace

namespace {

// The refusal shared as .group by --text, --phrases and --show.
constexpr std::string_view kWords = "give one of --text, --phrases and --show, once";
// The refusal shared as .group by --offset and --window.
constexpr std::string_view kPlace = "give --offset or --window, not both";

// clang-format off
constexpr OptionEntry kOptions[] = {
    {.name = "--press-at", .takes = Program::kExporter, .needs = kNeedsNothing,
     .help = {Section::kOptions, R"(  --press-at T1,T2,...  presses of the start button, ascending, the first 0
                        (default: 0); a press at the moment of a tick comes after it
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.presses = ParsePressList(v.text); }},
    {.name = "--at", .takes = Program::kExporter, .kind = Kind::kNumber, .max = kMaxPressMs,
     .unit = "milliseconds", .needs = kWritesFile, .formats = "png",
     .help = {Section::kOptions, R"(  --at MS               png: the moment; the picture is the one last drawn at or
                        before it
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.at = v.number; }},
    {.name = "--effect", .takes = Program::kExporter,
     .help = {Section::kOptions, R"(  --effect N, --effect N-M
                        effect N (1 to 19), or effects N to M, alone: from the
                        moment its label lights up to the moment the next one
                        does (effect 19: to the show's last tick). trace keeps
                        the show's times; gif, c and packed start with the
                        picture at that moment (no 2-s hold unless the span
                        reaches the end); png: --at counts from effect N's
                        moment (default 0). Not with --press-at, --from or --to
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.effectSpan = EffectSpanOf(v); }},
    // WordsHelp tells of the three together.
    {.name = "--text", .group = kWords,
     .help = {Section::kOptions, "", [] { return std::string(WordsHelp()); }},
     .set = [](const OptionValue& v, CommandLine& o) { o.phrases = MessageOf(v, false); }},
    {.name = "--phrases", .group = kWords,
     .set = [](const OptionValue& v, CommandLine& o) { o.phrases = MessageOf(v, true); }},
    {.name = "--show", .group = kWords,
     .set = [](const OptionValue& v, CommandLine& o) {
       // The path is kept beside the show, and the file is read and parsed as soon as the option
       // is met. Any refusal then comes while the command line is being read.
       o.showPath = std::string(v.text);
       o.show = ReadShowFile(*o.showPath);
     }},
    {.name = "--scale", .kind = Kind::kNumber, .min = 1, .max = 16, .needs = kLaysOut, .formats = "png gif",
     .help = {Section::kOptions, R"(  --scale N             png, gif: enlarge every pixel to N x N (1 to 16; default 1);
                        with --live, each LED as N x N pixels of the matrix
)"},
     .windowHelp = {Section::kLayout,
                    "  --scale N             each LED as N x N pixels of the matrix (1 to 16, default 1)\n"},
     .set = [](const OptionValue& v, CommandLine& o) { o.scale = static_cast<int>(v.number); }},
    {.name = "--packed-version", .takes = Program::kExporter, .kind = Kind::kWord, .words = "1|2",
     .needs = kWritesFile, .formats = "packed",
     .help = {Section::kOptions, R"(  --packed-version N    packed: the format's version, 2 (the default, smaller) or
                        1 (for players made before version 2)
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.packedVersion = static_cast<int>(v.number) + 1; }},
    {.name = "--from", .takes = Program::kExporter, .kind = Kind::kNumber, .max = kMaxPressMs,
     .unit = "milliseconds", .needs = kWritesFile, .formats = "gif",
     .help = {Section::kOptions, "  --from MS             gif: the first moment (default 0)\n"},
     .set = [](const OptionValue& v, CommandLine& o) { o.from = v.number; }},
    {.name = "--to", .takes = Program::kExporter, .kind = Kind::kNumber, .max = kMaxPressMs,
     .unit = "milliseconds", .needs = kWritesFile, .formats = "gif",
     .help = {Section::kOptions, R"(  --to MS               gif: the last moment (default: the show's last tick,
                        followed by its final picture for 2 s); at most a day
                        after --from
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.to = v.number; }},
    {.name = "--output", .alias = "-o", .takes = Program::kExporter, .needs = kWritesFile,
     .help = {Section::kOptions, R"(  -o, --output FILE     write to FILE: a file is replaced whole or not at all and
                        keeps its permissions, a symlink's file is replaced and
                        the link stays, a FIFO or a device is written directly;
                        "-" is standard output; png, gif and packed are refused
                        on a terminal
)"},
     .set = [](const OptionValue& v, CommandLine& o) {
       // An empty name is refused here; "-" passes as any other name, and the help gives it the
       // meaning of standard output.
       if (v.text.empty()) throw UsageError(std::string(v.name) + ": the file name is empty");
       o.output = std::string(v.text);
     }},
    {.name = "--format", .takes = Program::kExporter, .needs = kWritesFile,
     .set = [](const OptionValue& v, CommandLine& o) { o.formatName = std::string(v.text); }},
    {.name = "--help", .alias = "-h", .kind = Kind::kNone,
     .help = {Section::kOptions, "  -h, --help            show this help\n"},
     .set = [](const OptionValue&, CommandLine& o) { o.help = true; }},
    {.name = "--version", .kind = Kind::kNone,
     .help = {Section::kOptions, "      --version         show the version\n"},
     .set = [](const OptionValue&, CommandLine& o) { o.version = true; }},
    {.name = "--lang", .takes = Program::kWindow, .kind = Kind::kWord, .words = "ru|en",
     .help = {Section::kOptions, R"(      --lang ru|en      the window's language: Russian, or English (default:
                        English where the system's language is, else Russian)
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.language = LanguageNamed(v.text); }},
    {.name = "--send", .takes = Program::kWindow,
     .help = {Section::kLive, "", [] {
                // Built when asked for, so the list of URLs is the protocol registry's at that
                // time.
                return R"(  --send URL            also show the sign on a network LED controller, as the
                        window shows it; a failure to send shows in the title
                        bar and the show goes on. URL is one of
)" + std::string(LiveUrlsHelp());
              }},
     .set = [](const OptionValue& v, CommandLine& o) { o.live = LiveTargetOf(v); }},
    {.name = "--live", .takes = Program::kExporter,
     .help = {Section::kLive, "", [] {
                // As for --send, the protocols' lines are placed inside this option's paragraph,
                // with the lines about --effect and E1.31 after them.
                return R"(  --live URL            send every picture as the sign shows it, at the show's own
                        pace, instead of writing a file; the show's last picture
                        stands 2 s, then the stream ends (E1.31: marked as ended).
                        URL is one of
)" + std::string(LiveUrlsHelp()) +
                       R"(                        With --effect, only that span is played, in real time.
                        170 pixels go in each E1.31 universe; the source's id is
                        kept in $XDG_CONFIG_HOME/runline (~/.config/runline)
)";
              }},
     .set = [](const OptionValue& v, CommandLine& o) { o.live = LiveTargetOf(v); }},
    {.name = "--loop", .takes = Program::kExporter, .kind = Kind::kNone, .needs = kLiveOnly,
     .help = {Section::kLive, R"(  --loop                start again after the last picture has stood 2 s, until
                        Ctrl+C
)"},
     .set = [](const OptionValue&, CommandLine& o) { o.loop = true; }},
    {.name = "--layout", .kind = Kind::kWord, .words = "rows|columns", .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --layout rows|columns pixel order on the controller: row by row (default) or
                        column by column, starting at the origin
)"},
     .set = [](const OptionValue& v, CommandLine& o) {
       // For a word option, v.number is taken as the word's place in .words: "rows" is 0,
       // "columns" is 1. --packed-version, --origin, --window, --panels and --universe-size read
       // it the same way.
       o.layout.runs = v.number == 0 ? live::Runs::kRows : live::Runs::kColumns;
     }},
    {.name = "--serpentine", .kind = Kind::kNone, .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --serpentine          every other row (or column) runs back, as most matrices
                        are wired
)"},
     .set = [](const OptionValue&, CommandLine& o) { o.layout.serpentine = true; }},
    // In the order of live::Corner.
    {.name = "--origin", .kind = Kind::kWord, .words = "top-left|top-right|bottom-left|bottom-right",
     .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --origin CORNER       where pixel 0 sits: top-left (default), top-right,
                        bottom-left or bottom-right
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.origin = static_cast<live::Corner>(v.number); }},
    {.name = "--rows", .kind = Kind::kNumber, .min = 7, .max = 8, .refusal = "7 or 8",
     .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, "  --rows 7|8            7 rows (default), or 8 with the bottom row dark\n"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.rows = static_cast<int>(v.number); }},
    {.name = "--color", .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --color RRGGBB        the colour of a lit LED in hex (default FF0000); a dark
                        LED is black
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.color = ColorOf(v); }},
    {.name = "--brightness", .kind = Kind::kNumber, .max = 100, .refusal = "a percentage 0 to 100",
     .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, "  --brightness 0-100    percent of that colour (default 100)\n"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.brightness = static_cast<int>(v.number); }},
    {.name = "--matrix", .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --matrix WxH          the controller's matrix (default 96x7, or 96x8 with
                        --rows 8); the sign sits on it by --offset or --window,
                        vertically centred
)"},
     .set = [](const OptionValue& v, CommandLine& o) {
       // --matrix and --panel share SizeOf, so both refuse with the same size message.
       const auto [w, h] = SizeOf(v);
       o.layout.matrixWidth = w;
       o.layout.matrixHeight = h;
     }},
    {.name = "--offset", .needs = kLiveOnly | kLaysOut, .group = kPlace,
     .help = {Section::kLayout, R"(  --offset X,Y          the sign's top-left LED at pixel X,Y of the matrix
                        (either may be negative: what falls outside is left out)
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.offset = OffsetOf(v); }},
    // "center" is taken too.
    {.name = "--window", .kind = Kind::kWord, .words = "left|centre|right|center", .refusal = "left, centre or right",
     .needs = kLiveOnly | kLaysOut | kOnBoard, .group = kPlace,
     .help = {Section::kLayout, R"(  --window left|centre|right
                        where the sign sits across the matrix (default centre);
                        a narrower matrix shows that part of it; with --board,
                        the part of the 96 columns that fewer modules show
)"},
     .windowHelp = {Section::kLayout, R"(  --window left|centre|right
                        where the sign sits across the matrix (default centre);
                        a narrower matrix shows that part of it
)"},
     .set = [](const OptionValue& v, CommandLine& o) {
       // Indexed by the place of the word in "left|centre|right|center", so both spellings 1 and 3
       // give kCentre. The table's order has to match .words.
       constexpr live::Window kWindows[] = {live::Window::kLeft, live::Window::kCentre, live::Window::kRight,
                                            live::Window::kCentre};
       // v.number is the word's place in .words, from 0 to 3, within the four entries.
       o.layout.window = kWindows[v.number];
     }},
    {.name = "--panel", .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --panel WxH           the matrix is made of panels of this size, chained one
                        after the other in rows from the top left, each wired
                        as --layout, --serpentine and --origin say
)"},
     .set = [](const OptionValue& v, CommandLine& o) {
       // The panel's size is read as the matrix's is: two whole numbers from 1 to 65535.
       const auto [w, h] = SizeOf(v);
       o.layout.panelWidth = w;
       o.layout.panelHeight = h;
     }},
    {.name = "--panels", .kind = Kind::kWord, .words = "serpentine|rows", .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --panels serpentine   every other row of panels runs back (right to left);
                        each panel keeps its orientation
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.panelsSerpentine = v.number == 0; }},
    {.name = "--order", .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --order RGB|RBG|GRB|GBR|BRG|BGR
                        the colour order the strip takes (default RGB)
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.order = OrderOf(v); }},
    {.name = "--rgbw", .kind = Kind::kNone, .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --rgbw                four channels a pixel: white is the smallest of R, G and
                        B, taken out of each
)"},
     .set = [](const OptionValue&, CommandLine& o) { o.layout.rgbw = true; }},
    {.name = "--gamma", .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --gamma G             each colour c sent as 255 x (c/255)^G (default 1: as is;
                        2.2 is common)
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.gamma = GammaOf(v); }},
    {.name = "--max-current", .kind = Kind::kNumber, .min = 1, .max = 1'000'000, .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --max-current MA      a picture is dimmed (never brightened) to draw at most
                        MA: its estimate is every channel's value / 255 x
                        --led-current, summed over all pixels
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.maxCurrentMa = static_cast<int>(v.number); }},
    {.name = "--led-current", .kind = Kind::kNumber, .min = 1, .max = 1000, .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, "  --led-current MA      what one colour channel draws at full (default 20)\n"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.ledCurrentMa = static_cast<int>(v.number); }},
    {.name = "--start-channel", .kind = Kind::kNumber, .min = 1, .max = 512, .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --start-channel N     E1.31 and Art-Net: the first pixel's first channel in
                        the first universe (1-512, default 1)
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.startChannel = static_cast<int>(v.number); }},
    {.name = "--universe-size", .kind = Kind::kWord, .words = "510|512", .needs = kLiveOnly | kLaysOut,
     .help = {Section::kLayout, R"(  --universe-size 510|512
                        E1.31 and Art-Net: channels used in a universe (default
                        510: pixels never split; 512: they run on)
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.layout.universeSize = v.number == 0 ? 510 : 512; }},
    {.name = "--board", .takes = Program::kExporter, .formats = "hex",
     .help = {Section::kBoard, "", [] {
                // The help lists the names of the boards from the boards table when it is built.
                return R"(  --board BOARD         the board: )" + board::BoardNames() + R"(; with
                        --upload, the player, the sign's settings and the show
                        are written to it; with --format hex, the same as
                        Intel HEX for avrdude
)";
              }},
     .set = [](const OptionValue& v, CommandLine& o) {
       // An unknown name is refused with the list of known boards as the reason; only a name the
       // table finds is kept.
       if (!board::FindBoard(v.text)) Refuse(v, board::BoardNames());
       o.board = std::string(v.text);
     }},
    {.name = "--upload", .takes = Program::kExporter, .needs = kOnBoard,
     .help = {Section::kBoard, R"(  --upload PORT         write to the board on the serial port PORT (its device,
                        e.g. /dev/ttyUSB0, or a link to it) through its own
                        bootloader, then read it back
)"},
     .set = [](const OptionValue& v, CommandLine& o) {
       // An empty port name is refused at once, before any opening of the device is tried.
       if (v.text.empty()) throw UsageError(std::string(v.name) + ": the port's name is empty");
       o.uploadPort = std::string(v.text);
     }},
    // In the order of the presets in firmware/src/runline_max7219.h.
    {.name = "--module", .takes = Program::kExporter, .kind = Kind::kWord, .words = "fc16|generic|parola|icstation",
     .needs = kOnBoard, .formats = "hex",
     .help = {Section::kBoard, R"(  --module fc16|generic|parola|icstation
                        the MAX7219 modules (default fc16, the 4-in-1 strips);
                        --pattern shows which is yours
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.module = std::string(v.text); }},
    {.name = "--modules", .takes = Program::kExporter, .kind = Kind::kNumber, .min = 1, .max = 32,
     .unit = "modules", .needs = kOnBoard, .formats = "hex",
     .help = {Section::kBoard, R"(  --modules N           modules of 8 x 8 in the chain (1 to 32, default 12);
                        fewer show a window of the 96 columns
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.modules = static_cast<int>(v.number); }},
    {.name = "--entry", .takes = Program::kExporter, .kind = Kind::kWord, .words = "left|right", .needs = kOnBoard,
     .formats = "hex",
     .help = {Section::kBoard, R"(  --entry left|right    the end of the sign where the board feeds DIN (default:
                        the module's, right)
)"},
     .set = [](const OptionValue& v, CommandLine& o) { o.entry = std::string(v.text); }},
    {.name = "--intensity", .takes = Program::kExporter, .kind = Kind::kNumber, .max = 15, .needs = kOnBoard,
     .formats = "hex",
     .help = {Section::kBoard, "  --intensity 0-15      the modules' brightness (default 4)\n"},
     .set = [](const OptionValue& v, CommandLine& o) { o.intensity = static_cast<int>(v.number); }},
    {.name = "--pattern", .takes = Program::kExporter, .kind = Kind::kNone, .needs = kOnBoard, .formats = "hex",
     .help = {Section::kBoard, R"(  --pattern             the test pattern in place of the show: each module's
                        top-left corner and its place in the chain, to find
                        the --module and --entry of yours
)"},
     .set = [](const OptionValue&, CommandLine& o) { o.pattern = true; }},
};
// clang-format on

}  // namespace

// The table as a span, in the order --help lists the options.
std::span<const OptionEntry> OptionTable() { return kOptions; }

}  // namespace runline
