/*
 * Reads either program's command line against the option table. Each argument is split and looked
 * up among the entries its program takes, refused if it repeats or clashes with an earlier one,
 * and read as its kind says. It is then handed to the entry's setter and recorded in `given` in
 * order. The Refuse functions later walk `given` for options lacking a live output or a board;
 * ParseWindowArgs runs them for the window. The file also builds each --help section from the
 * table and reads --press-at lists.
 */
#include "cli/options.h"

#include <utility>

#include "base/numbers.h"
#include "live/protocols.h"

namespace runline {

namespace {

bool Takes(const OptionEntry& e, Program program) {
  // Program is a bit set: kBoth is 3, kWindow | kExporter, so an entry taking kBoth matches either
  // program.
  return (static_cast<unsigned>(e.takes) & static_cast<unsigned>(program)) != 0;
}

const OptionEntry* EntryNamed(std::string_view name, Program program) {
  for (const OptionEntry& e : OptionTable()) {
    // The first table entry that matches by name or alias and that `program` takes wins.
    if ((e.name == name || (!e.alias.empty() && e.alias == name)) && Takes(e, program)) return &e;
  }
  return nullptr;
}

// "a", "a or b", "a, b or c" of the words "a|b|c".
std::string OneOfWords(std::string_view words) {
  std::vector<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t bar = words.find('|', start);
    // When no bar is left, bar - start wraps to a huge count and substr takes the rest:
    // "left|right" yields "left", then "right".
    names.emplace_back(words.substr(start, bar - start));
    if (bar == std::string_view::npos) return OneOf(names);
    start = bar + 1;
  }
}

// The index of `text` among the words "a|b|c"; nothing when it is none of them.
std::optional<std::int64_t> WordIndex(std::string_view words, std::string_view text) {
  std::int64_t index = 0;
  for (std::size_t start = 0;; ++index) {
    const std::size_t bar = words.find('|', start);
    // For "left|right" and "right" this returns 1.
    if (words.substr(start, bar - start) == text) return index;
    if (bar == std::string_view::npos) return std::nullopt;
    start = bar + 1;
  }
}

std::string NumberRefusal(std::string_view unit, std::int64_t min, std::int64_t max) {
  return "a whole number " + (unit.empty() ? "" : "of " + std::string(unit) + " ") + RangeText(min, max);
}

// The value read as the entry's kind says, and set.
void Apply(const OptionEntry& e, OptionValue v, CommandLine& o) {
  // Starting at 0 lets kNone and kText pass the check below with number 0; only kNumber and kWord
  // can fail here.
  std::optional<std::int64_t> number = 0;
  if (e.kind == Kind::kNumber) number = WholeNumberIn(v.text, e.min, e.max);
  if (e.kind == Kind::kWord) number = WordIndex(e.words, v.text);
  if (!number) {
    // The entry's own refusal wins; otherwise numbers get their range text and words their list.
    const std::string why = !e.refusal.empty()        ? std::string(e.refusal)
                            : e.kind == Kind::kNumber ? NumberRefusal(e.unit, e.min, e.max)
                                                      : OneOfWords(e.words);
    throw UsageError(std::string(v.name) + ": " + Quoted(v.text) + " is not " + why);
  }
  v.number = *number;
  e.set(v, o);
}

// UsageError when `e` may not be given now: given before, or another of its group.
void RefuseRepeat(const OptionEntry& e, const std::string& name, const CommandLine& o) {
  for (const CommandLine::Given& g : o.given) {
    // The current option is not in `given` yet, so this catches a second use spelled by either its
    // name or its alias.
    if (g.entry == &e) throw UsageError(name + " is given twice");
    // The group's text is the whole explanation the user sees.
    if (!e.group.empty() && g.entry->group == e.group) throw UsageError(name + ": " + std::string(e.group));
  }
}

// Whether `e` needs a live output in `program`: the layout options, and
// --scale in the window, which has no pictures of its own to scale.
bool NeedsLive(const OptionEntry& e, Program program) {
  // An empty `formats` means every format takes it, so for the exporter a layout option needs a
  // live output only when no file format takes it.
  return (e.needs & kLiveOnly) ||
         ((e.needs & kLaysOut) && (program == Program::kWindow || e.formats.empty()));
}

}  // namespace

std::optional<std::string> CommandLine::FirstGiven(bool (*wanted)(const OptionEntry&)) const {
  for (const Given& g : given) {
    if (wanted(*g.entry)) return g.name;
  }
  return std::nullopt;
}

bool CommandLine::Has(std::string_view name) const {
  for (const Given& g : given) {
    if (g.entry->name == name) return true;
  }
  return false;
}

CommandLine ParseCommandLine(Program program, const std::vector<std::string>& args) {
  CommandLine o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const SplitArgument split = SplitOption(args[i]);
    const OptionEntry* e = EntryNamed(split.name, program);
    if (!e) throw UsageError("unknown option " + Quoted(args[i]) + " (see --help)");
    RefuseRepeat(*e, split.name, o);
    OptionValue v{split.name, {}};
    if (e->kind == Kind::kNone) {
      if (split.inlineValue) throw UsageError(split.name + " takes no value");
    } else if (split.inlineValue) {
      v.text = *split.inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like, even one starting with
      // "--".
      v.text = args[++i];
    } else {
      throw UsageError(split.name + ": a value is missing");
    }
    // Apply may throw, so a refused value is never recorded in `given`.
    Apply(*e, v, o);
    o.given.push_back({e, split.name});
  }
  // With a live output, --scale becomes the LED size on the matrix and the picture scale returns
  // to 1.
  if (o.live) o.layout.scale = std::exchange(o.scale, 1);
  return o;
}

CommandLine ParseWindowArgs(const std::vector<std::string>& args) {
  CommandLine o = ParseCommandLine(Program::kWindow, args);
  // --help and --version skip the need checks, so other options beside them are not refused for
  // what they lack.
  if (o.help || o.version) return o;
  RefuseWithoutLive(Program::kWindow, o);
  RefuseLayoutOfBoard(o);
  return o;
}

std::string_view LiveOptionOf(Program program) { return program == Program::kWindow ? "--send" : "--live"; }

void RefuseWithoutLive(Program program, const CommandLine& o) {
  if (o.live) return;
  for (const CommandLine::Given& g : o.given) {
    if (!NeedsLive(*g.entry, program)) continue;
    // For the exporter, an option marked kOnBoard as well is also satisfied by --board.
    const bool orBoard = (g.entry->needs & kOnBoard) && program == Program::kExporter;
    if (orBoard && o.board) continue;
    throw UsageError(g.name + " applies to " + std::string(LiveOptionOf(program)) +
                     (orBoard ? " or --board" : "") + " only");
  }
}

void RefuseWithoutBoard(const CommandLine& o) {
  if (o.board) return;
  // Only entries whose needs are exactly kOnBoard count; those combined with kLiveOnly are judged
  // by RefuseWithoutLive.
  if (const auto given = o.FirstGiven([](const OptionEntry& e) { return e.needs == kOnBoard; }))
    throw UsageError(*given + " applies to --board only");
}

void RefuseLayoutOfBoard(const CommandLine& o) {
  // Only a live protocol with a device is laid out when built; the others take the layout options.
  if (!o.live || !o.live->protocol->device) return;
  if (const auto given = o.FirstGiven([](const OptionEntry& e) { return (e.needs & kLaysOut) != 0; })) {
    throw UsageError(*given + " lays out a pixel controller; a " + std::string(o.live->protocol->scheme) +
                     ":// board is laid out when it is built");
  }
}

std::string OptionsHelp(Program program, Section section) {
  std::string lines;
  for (const OptionEntry& e : OptionTable()) {
    if (!Takes(e, program)) continue;
    // The window prints its own help when the entry has window lines.
    const OptionHelp& help =
        program == Program::kWindow && !e.windowHelp.lines.empty() ? e.windowHelp : e.help;
    if (help.section != section) continue;
    lines += help.made ? help.made() : std::string(help.lines);
  }
  return lines;
}

std::vector<std::int64_t> ParsePressList(std::string_view text) {
  std::vector<std::int64_t> presses;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // Checked before each item is added, so the item past kMaxPresses is refused.
    if (presses.size() == kMaxPresses)
      throw UsageError("--press-at: more than " + std::to_string(kMaxPresses) + " presses");
    const std::optional<std::int64_t> ms = WholeNumberIn(item, 0, kMaxPressMs);
    if (!ms)
      throw UsageError("--press-at: " + Quoted(item) + " is not " +
                       NumberRefusal("milliseconds", 0, kMaxPressMs));
    // Equal times pass; only a decrease is refused.
    if (!presses.empty() && *ms < presses.back())
      throw UsageError("--press-at: the times must be in ascending order");
    presses.push_back(*ms);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The loop always adds an item or throws, so front() exists here.
  if (presses.front() != 0) throw UsageError("--press-at: the first press must be at 0 ms");
  return presses;
}

}  // namespace runline
