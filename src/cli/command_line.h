// What both programs' options are read with (cli/options.h holds the
// table of them): the way a value is given (`--name VALUE` or
// `--name=VALUE`), how a value is quoted in a message, the reading of a
// person's words (--phrases) and own show (--show), and the help lines that
// other tables make (the words, the live URLs).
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
#include "base/messages.h"
#include "live/layout.h"
#include "live/url.h"
#include "show/host.h"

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

// Names as a message lists them: "a", "a or b", "a, b or c".
std::string OneOf(const std::vector<std::string>& names);

// A file's text, at most `maxBytes` + 1 bytes of it (one more tells the
// caller it is too large), or why it was not read: the errno of opening or
// reading it, or what it is when it is not a regular file ("a folder", "a
// FIFO", "a device", "a socket"). Only a regular file is read, so reading
// never blocks: a FIFO without a writer or a device is refused at once.
struct FileRead {
  std::string text;
  int error = 0;
  std::string_view notRegular;
};
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes);

// The show's words from --phrases FILE (UTF-8, one line per phrase).
// A phrases file is ten short lines: anything larger than this is a mistake.
inline constexpr std::size_t kPhrasesFileMaxBytes = 64 * 1024;
ShowPhrases ReadPhrasesFile(const std::string& path);

// A show file (--show FILE), read whole and checked; every refusal is one
// line, "FILE:LINE: what is wrong".
std::shared_ptr<const ShowFile> ReadShowFile(const std::string& path);

// The command line's language: English, or Russian when the environment
// names a Russian locale (LC_ALL, then LC_MESSAGES, then LANG).
Language CommandLineLanguage();
// A message as the command line prints it, in its language.
std::string Spoken(std::string_view message);

// The help lines of the shared options, as both programs print them.
std::string_view WordsHelp();     // --text and --phrases
std::string_view LiveUrlsHelp();  // the URLs a live output takes

}  // namespace runline
