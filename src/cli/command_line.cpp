/*
 * Reads the command line's shared pieces: it splits `--name=VALUE`, picks the printed language
 * from the locale variables, and joins names into a message's list. It also reads the --phrases
 * and --show files and builds help paragraphs from other tables. Every file goes through
 * ReadRegularFile, which opens without blocking, checks the opened descriptor with fstat and reads
 * only a regular file, at most one byte past its limit. The readers turn each failure into a
 * UsageError of one line; the help strings are built once and kept in function statics.
 */
#include "cli/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "live/protocols.h"

namespace runline {

// Only an argument that starts with "--" and holds '=' is split, at its first '=': "--text=a=b"
// gives name "--text" and value "a=b", and "-o=x" or "--help" stays a name alone. The name starts
// as a copy of the whole argument and is cut back to the part before '='.
SplitArgument SplitOption(std::string_view arg) {
  SplitArgument split{std::string(arg), std::nullopt};
  if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
    split.inlineValue = std::string(arg.substr(eq + 1));
    split.name.resize(eq);
  }
  return split;
}

// When none of the three variables leads to a language, the command line speaks English.
Language CommandLineLanguage() {
  return LanguageOfEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"))
      .value_or(Language::kEnglish);
}

std::string Spoken(std::string_view message) { return Localized(message, CommandLineLanguage()); }

// Three names "a", "b", "c" give "a, b or c"; one name gives just itself, and an empty list gives
// an empty string.
std::string OneOf(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Every separator is ", " except the one before the last name, which is " or ".
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

namespace {

// What a path that is not a regular file names, for its refusal.
std::string_view KindOf(mode_t mode) {
  // Character and block devices both read "a device"; any other kind that is not a regular file
  // gets the general phrase.
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";  // what else a system may have
}

// Owns one descriptor and closes it when it goes out of scope, so each early return of
// ReadRegularFile closes the file; copying is deleted so the descriptor is closed once. A negative
// descriptor, a failed open, is never closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  // Opened without waiting (a FIFO with no writer, a device) and then
  // asked what it is: the file checked is the file read, and only a
  // regular file is read, which never blocks.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  FileRead read;
  struct stat info {};
  // A failed open and a failed fstat both report errno. The FileRead then has empty text and no
  // kind.
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
    read.error = errno;
    return read;
  }
  // A folder, FIFO, socket or device is named here and never read, so a FIFO without a writer
  // cannot make the read wait.
  if (!S_ISREG(info.st_mode)) {
    read.notRegular = KindOf(info.st_mode);
    return read;
  }
  // The buffer holds one byte more than allowed, so a file over the limit comes back with maxBytes
  // + 1 bytes. The caller can then tell it apart from one of exactly maxBytes.
  read.text.resize(maxBytes + 1);
  std::size_t size = 0;
  // Reads until the buffer is full or read returns 0 at end of file. A read interrupted by a
  // signal (EINTR) is tried again; any other error returns at once with its errno.
  while (size < read.text.size()) {
    const ssize_t n = ::read(fd.get(), read.text.data() + size, read.text.size() - size);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read.error = errno;
      return read;
    }
    size += static_cast<std::size_t>(n);
  }
  // The text is cut back to what was read, so a short file does not carry the unused end of the
  // buffer.
  read.text.resize(size);
  return read;
}

ShowPhrases ReadPhrasesFile(const std::string& path) {
  static_assert(kPhraseSlots == 10, "the refusal says \"ten short lines\"");
  // The checks run in order: a read error, then a file that is not regular, then the size. Only a
  // file that passes all three reaches PhrasesOfFile.
  const FileRead read = ReadRegularFile(path, kPhrasesFileMaxBytes);
  if (read.error != 0)
    throw UsageError("--phrases: cannot read " + Quoted(path) + ": " + std::strerror(read.error));
  if (!read.notRegular.empty())
    throw UsageError("--phrases: " + Quoted(path) + " is " + std::string(read.notRegular) +
                     "; give a file of ten short lines");
  // Only a file longer than the limit can reach kPhrasesFileMaxBytes + 1 bytes, so this is true
  // just for an oversized file. The message gives the limit in KB: 64 * 1024 / 1024 prints "64".
  if (read.text.size() > kPhrasesFileMaxBytes)
    throw UsageError("--phrases: " + Quoted(path) + " is larger than " +
                     std::to_string(kPhrasesFileMaxBytes / 1024) + " KB; a phrases file has ten short lines");
  return PhrasesOfFile(read.text, Quoted(path));
}

std::shared_ptr<const ShowFile> ReadShowFile(const std::string& path) {
  // Named as a compiler names a file: as given, on one line.
  std::string name;
  // Each control byte (below 0x20, or DEL) becomes '?', so a path with a newline or tab still
  // makes a one-line message; bytes from 0x80 up are kept as they are.
  for (char c : path) name += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  const FileRead read = ReadRegularFile(path, kShowFileMaxBytes);
  if (read.error != 0) throw UsageError(name + ": cannot read it: " + std::strerror(read.error));
  if (!read.notRegular.empty())
    throw UsageError(name + ": is " + std::string(read.notRegular) + "; give a show file");
  // The parser's ShowFileError, already in "FILE:LINE: what is wrong" form, is turned into a
  // UsageError with the same text.
  try {
    return std::make_shared<const ShowFile>(ParseShowFile(read.text, name));
  } catch (const ShowFileError& e) {
    throw UsageError(e.what());
  }
}

std::string_view WordsHelp() {
  // The limits and the effects with words are the tables'; the paragraph of
  // --phrases, which lists those effects, is wrapped to the help's columns.
  static const std::string help = [] {
    static_assert(kPhraseSlots == 10, "the help says ten lines");
    // Wraps `text` word by word after `head`, which is padded with spaces (or cut) to column 24. A
    // word that would pass column 78 starts a new line, indented 24 spaces.
    const auto paragraph = [](std::string head, std::string_view text) {
      constexpr std::size_t kIndent = 24, kWidth = 78;
      head.resize(kIndent, ' ');
      std::size_t column = kIndent;
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        // No space goes before the first word of a line, whether at the start or just after a
        // wrap.
        const std::size_t gap = column == kIndent ? 0 : 1;
        if (column + gap + (end - at) > kWidth) {
          head += "\n" + std::string(kIndent, ' ');
          column = kIndent;
        } else if (gap != 0) {
          head += ' ';
          ++column;
        }
        head += text.substr(at, end - at);
        column += end - at;
        // Steps past the space that ended the word; at the last word this goes one past the end,
        // which ends the loop.
        at = end + 1;
      }
      return head + "\n";
    };
    std::string effects = "effects";
    // Lists the effect of each phrase slot in order. An effect with more than one message is
    // marked on each of its slots: "(first phrase)" when the next slot has the same effect,
    // "(second)" otherwise. For example, slots for effect 3 twice give "3 (first phrase), 3
    // (second)".
    for (std::size_t i = 0; i < kPhraseSlots; ++i) {
      const int effect = kPhraseEffects[i];
      effects += (i == 0 ? " " : ", ") + std::to_string(effect);
      if (EffectMessages(effect) > 1)
        effects += i + 1 < kPhraseSlots && kPhraseEffects[i + 1] == effect ? " (first phrase)" : " (second)";
    }
    return "  --text MESSAGE        the sign says MESSAGE (1 to " + std::to_string(kMessageMax) +
           R"( characters: printable
                        ASCII, small Latin letters drawn as capitals, and the
                        Cyrillic letters А-я; the font has no Ё, so Ё and ё are
                        drawn as Е and е) instead of the built-in phrases:
                        centred in every effect that shows a phrase, whose
                        timing stays the same; the running line (effect 1)
                        scrolls it and one space, so its length follows the
                        message
)" +
           paragraph("  --phrases FILE",
                     "the words one phrase at a time: a UTF-8 file of up to ten lines, in the order of "
                     "the show: " +
                         effects +
                         "; an empty line keeps that effect's built-in phrase; each line follows the "
                         "rules of --text") +
           "  --show FILE           your own show: a UTF-8 file of 1 to " +
           std::to_string(kShowFileMaxItems) +
           " items, one per\n                        line, each an effect 1-" + std::to_string(kLabelCount) +
           R"(, an optional *COUNT and its
                        words ("9 ОТКРЫТО", "3*2 Привет", "16 \"A\" \"B\"",
                        "12"); played one after the other, each exactly as
                        --effect N --text MESSAGE plays it; lines starting
                        with # are comments
)";
  }();
  return help;
}

std::string_view LiveUrlsHelp() {
  // Joins each protocol's own help lines in the registry's order, built once on the first call.
  static const std::string help = [] {
    std::string lines;
    for (const live::ProtocolEntry* p : live::Protocols()) lines += p->help;
    return lines;
  }();
  return help;
}

}  // namespace runline
