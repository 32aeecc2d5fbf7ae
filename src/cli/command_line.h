// What both programs read from their command lines alike: a person's words
// (--text, --phrases) or own show (--show), the live output (its URL and the pixels' layout), the
// way a value is given (`--name VALUE` or `--name=VALUE`), how a value is
// quoted in a message, and the help lines for all of them. runline-export
// and runline each add their own options around these.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/phrases.h"
#include "app/show_file.h"
#include "live/layout.h"
#include "live/url.h"

namespace runline {

// Bad input from the user: one line for stderr, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A user's value as quoted in a message: control characters shown as '?',
// so that a message stays one line. It is the live room's, whose URL
// messages quote the same way.
using live::Quoted;

// One argument as `--name=VALUE` splits it; any other argument is a name alone.
struct SplitArgument {
  std::string name;
  std::optional<std::string> inlineValue;
};
SplitArgument SplitOption(std::string_view arg);

// The option at args[i] and its value, which is inline or the next argument
// (moving i onto it).
class OptionAt {
 public:
  OptionAt(const std::vector<std::string>& args, std::size_t& i);
  const std::string& name() const { return split_.name; }
  bool HasInlineValue() const { return split_.inlineValue.has_value(); }
  // The value; UsageError when it is missing.
  std::string Value();
  // UsageError when a value was given to an option that takes none.
  void NoValue() const;

 private:
  const std::vector<std::string>& args_;
  std::size_t& i_;
  SplitArgument split_;
};

// The show's words from --phrases FILE (UTF-8, one line per phrase).
ShowPhrases ReadPhrasesFile(const std::string& path);

// A show file (--show FILE), read whole and checked; every refusal is one
// line, "FILE:LINE: what is wrong".
std::shared_ptr<const ShowFile> ReadShowFile(const std::string& path);

// The options the two programs share, as given so far.
struct SharedOptions {
  std::optional<ShowPhrases> phrases;       // --text or --phrases
  std::shared_ptr<const ShowFile> show;     // --show
  std::optional<std::string> showPath;      // its file, as given
  std::optional<live::LiveTarget> live;     // the live output's URL
  live::PixelLayout layout;                 // its layout options
  std::optional<std::string> layoutOption;  // the first layout option given
};

// Reads args[i] when it is one of the shared options, moving i past its
// value: true, or false when it is not one of them. `liveOption` is the
// name this program gives the live URL (--live or --send). UsageError for a
// bad value.
bool TakeSharedOption(const std::vector<std::string>& args, std::size_t& i, std::string_view liveOption,
                      SharedOptions& o);

// After the last option: UsageError when a layout option (the first one
// given, or `other`, another program's own) comes with a live output that
// takes none, a serial:// board, laid out when it was built.
void CheckLiveLayout(const SharedOptions& o, const std::optional<std::string>& other = std::nullopt);

// The help lines of the shared options, as both programs print them.
std::string_view WordsHelp();     // --text and --phrases
std::string_view LiveUrlsHelp();  // the URLs a live output takes
// The layout options' lines are live::LayoutOptionsHelp() (cli/live_options.h).

}  // namespace runline
