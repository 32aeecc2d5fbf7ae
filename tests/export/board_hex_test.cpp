// The board's image as Intel HEX: the writer read back by a reader of our
// own, and runline-export --format hex against the image the board room
// makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/board_image.h"
#include "board/intel_hex.h"
#include "board/player_images.h"
#include "encode/packed.h"
#include "encode/saves.h"
#include "export/options.h"
#include "support/command.h"

namespace runline {
namespace {

// The bytes an Intel HEX text puts at each address, as avrdude reads it:
// data (00), extended linear address (04) and end of file (01). Nothing
// when a line is malformed, its checksum wrong, or the end is missing or
// not last.
std::optional<std::map<std::uint32_t, std::uint8_t>> ReadIntelHex(const std::string& text) {
  // Addresses come from the latest extended linear address record, so `upper` starts at zero and
  // only a type 04 record changes it.
  std::map<std::uint32_t, std::uint8_t> bytes;
  std::uint32_t upper = 0;
  bool ended = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // Each line must end in '\n', start with ':' and come before the end record; a text with
    // anything after the end record fails here on its next line.
    if (end == std::string::npos || ended || text[at] != ':') return std::nullopt;
    std::vector<std::uint8_t> record;
    // Reads the line's hex digits two at a time into bytes; an odd digit left before the newline
    // is not read.
    for (std::size_t i = at + 1; i + 1 < end; i += 2)
      record.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
    at = end + 1;
    std::uint8_t sum = 0;
    for (const std::uint8_t b : record) sum = static_cast<std::uint8_t>(sum + b);
    // A record is count, address high, address low, type, the count's data bytes and a checksum,
    // so count + 5 bytes in all; every byte summed mod 256 must be zero. For example,
    // ":02001000FF01EE" gives 02+00+10+00+FF+01+EE = 0x200, which is 0 mod 256.
    if (record.size() < 5 || record.size() != record[0] + 5u || sum != 0) return std::nullopt;
    const std::uint32_t address = upper + (record[1] << 8 | record[2]);
    if (record[3] == 0) {
      for (std::size_t i = 0; i < record[0]; ++i)
        bytes[address + static_cast<std::uint32_t>(i)] = record[4 + i];
    } else if (record[3] == 4 && record[0] == 2) {
      // The two data bytes are the upper 16 bits of the address: ":020000040001F9" sets `upper` to
      // 0x10000, so a following data line at 0000 lands at 0x10000.
      upper = static_cast<std::uint32_t>(record[4] << 8 | record[5]) << 16;
    } else if (record[3] == 1 && record[0] == 0) {
      // An end record is accepted only with no data bytes; any other type, or a type 04 record
      // without exactly two data bytes, fails below.
      ended = true;
    } else {
      return std::nullopt;
    }
  }
  // An empty text never reaches an end record and so gives nothing, which is why even an empty
  // image must be written with its end line.
  if (!ended) return std::nullopt;
  return bytes;
}

// The image as ReadIntelHex gives it back: every byte at its address.
std::map<std::uint32_t, std::uint8_t> AtAddresses(const std::vector<std::uint8_t>& image,
                                                  std::uint32_t origin) {
  std::map<std::uint32_t, std::uint8_t> bytes;
  // Builds what the reader should return, with byte i at origin + i, so the two maps compare
  // address by address.
  for (std::size_t i = 0; i < image.size(); ++i) bytes[origin + static_cast<std::uint32_t>(i)] = image[i];
  return bytes;
}

TEST(IntelHex, ReadsBackAsTheSameBytesAtTheSameAddresses) {
  struct Case {
    std::size_t bytes;
    std::uint32_t origin;
  };
  // Empty, under a line, whole lines, a short last line, across 64 KB (the
  // Mega's flash), starting above it.
  for (const Case c : {Case{0, 0}, Case{5, 0}, Case{32, 0}, Case{1000, 0}, Case{70000, 0}, Case{40, 0xFFF8},
                       Case{300, 0x3E000}}) {
    std::vector<std::uint8_t> image(c.bytes);
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts it every 251 bytes, so a line
    // written at the wrong address rarely carries the right bytes by chance (i = 251 gives 1758,
    // stored as 222).
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::string hex = board::IntelHex(image, c.origin);
    const auto read = ReadIntelHex(hex);
    // Prints the first 400 characters of the text so a refused record can be seen.
    ASSERT_TRUE(read) << c.bytes << " at " << c.origin << ":\n" << hex.substr(0, 400);
    EXPECT_EQ(*read, AtAddresses(image, c.origin)) << c.bytes << " at " << c.origin;
  }
}

TEST(IntelHex, WritesTheLinesAvrdudeReads) {
  const std::vector<std::uint8_t> image = {0x0C, 0x94, 0x5C, 0x00, 0x0C, 0x94, 0x6E, 0x00, 0x0C,
                                           0x94, 0x6E, 0x00, 0x0C, 0x94, 0x6E, 0x00, 0xFF, 0x01};
  // Data lines carry 16 bytes each (count 10), so the 18 bytes make one full line and a 2-byte
  // line at 0x0010, then the end record.
  EXPECT_EQ(board::IntelHex(image),
            ":100000000C945C000C946E000C946E000C946E00CA\n"
            ":02001000FF01EE\n"
            ":00000001FF\n");
  // A line never crosses a 64 KB block; the block is named before its first line.
  EXPECT_EQ(board::IntelHex(std::vector<std::uint8_t>(4, 0xAA), 0xFFFE),
            ":02FFFE00AAAAAD\n"
            ":020000040001F9\n"
            ":02000000AAAAAA\n"
            ":00000001FF\n");
}

// Returns the parser's message, or "(accepted)" when nothing is thrown, so an accepted case fails
// against its expected text instead of passing unnoticed.
std::string Refusal(const std::vector<std::string>& args) {
  try {
    ParseExportArgs(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(BoardArgs, RefusesInOneLineWhatDoesNotFit) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Each case's expected text is the whole message, so a refusal that adds or drops words fails.
  const Case cases[] = {
      {{"--board", "uno2", "--format", "hex"},
       "--board: 'uno2' is not uno, nano, nano-old, mega or leonardo"},
      {{"--board", "uno", "--module", "max7221", "--format", "hex"},
       "--module: 'max7221' is not fc16, generic, parola or icstation"},
      {{"--board", "uno", "--modules", "0", "--format", "hex"},
       "--modules: '0' is not a whole number of modules from 1 to 32"},
      {{"--board", "uno", "--modules", "33", "--format", "hex"},
       "--modules: '33' is not a whole number of modules from 1 to 32"},
      {{"--board", "uno", "--intensity", "16", "--format", "hex"},
       "--intensity: '16' is not a whole number from 0 to 15"},
      {{"--board", "uno", "--entry", "top", "--format", "hex"}, "--entry: 'top' is not left or right"},
      {{"--board", "uno", "--window", "middle", "--format", "hex"},
       "--window: 'middle' is not left, centre or right"},
      {{"--module", "generic", "--format", "hex"}, "--module applies to --board only"},
      {{"--intensity", "3"}, "--intensity applies to --board only"},
      {{"--upload", "/dev/ttyUSB0"}, "--upload applies to --board only"},
      {{"--pattern", "--format", "c"}, "--pattern applies to --board only"},
      {{"--window", "left", "--format", "hex"}, "--window applies to --live or --board only"},
      {{"--format", "hex"}, "--format hex needs --board BOARD"},
      {{"--board", "uno"}, "--board needs --upload PORT, or --format hex to write a file"},
      {{"--board", "uno", "--format", "c"}, "--board needs --upload PORT, or --format hex to write a file"},
      {{"--board", "uno", "--upload", "p", "-o", "x.hex"},
       "-o writes a file; --upload writes the board instead"},
      {{"--board", "uno", "--upload", "p", "--format", "hex"},
       "--format writes a file; --upload writes the board instead"},
      {{"--board", "uno", "--upload", "p", "--scale", "2"}, "--scale applies to --format png and gif only"},
      {{"--board", "uno", "--upload", ""}, "--upload: the port's name is empty"},
      {{"--board", "uno", "--live", "ddp://127.0.0.1"},
       "--board writes the show to a board; --live sends it instead"},
      {{"--board", "uno", "--format", "hex", "--packed-version", "1"},
       "--packed-version applies to --format packed only"},
      {{"--board", "uno", "--pattern", "--text", "Привет", "--format", "hex"},
       "--pattern writes the test pattern in place of the show; leave out --text"},
      {{"--board", "uno", "--press-at", "0,500", "--pattern", "--upload", "p"},
       "--pattern writes the test pattern in place of the show; leave out --press-at"},
  };
  for (const Case& c : cases) {
    std::string args;
    // Joins the arguments with spaces only to label a failing case.
    for (const std::string& a : c.args) args += " " + a;
    EXPECT_EQ(Refusal(c.args), c.says) << args;
  }
}

TEST(BoardArgs, TheSettingsGoOverTheModulesPreset) {
  // Uses the "--module=generic" form alongside separate values; no --format is given, so the
  // format must come from --upload.
  const ExportOptions o = ParseExportArgs({"--board", "mega", "--module=generic", "--modules", "8", "--entry",
                                           "left", "--window", "right", "--intensity", "0", "--upload", "p"});
  EXPECT_EQ(o.format, Format::kHex) << "--upload writes what --format hex holds";
  EXPECT_EQ(o.uploadPort, "p");
  EXPECT_EQ(o.board, "mega");
  EXPECT_EQ(o.module, "generic");
  EXPECT_EQ(o.modules, 8);
  EXPECT_EQ(o.entry, "left");
  EXPECT_EQ(o.intensity, 0);
}

board::SignSettings Modules(int n) {
  // Every setting except the module count keeps its default, as the exporter leaves them when only
  // --modules is given.
  board::SignSettings s;
  s.modules = n;
  return s;
}

// runline-export --format hex, read back: the board room's image, byte for byte.
class BoardHex : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips rather than fails when the build has no player images to compare against.
    if (!board::CarriesPlayerImages()) GTEST_SKIP() << "this build carries no player images (no avr-gcc)";
  }
  // Runs the built exporter and reads its stdout as Intel HEX; on a bad status or unreadable text
  // the failures are recorded and an empty map is returned, so the comparison that follows fails
  // too.
  static std::map<std::uint32_t, std::uint8_t> Exported(const std::string& args) {
    const testing::CommandResult r = testing::RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args);
    EXPECT_EQ(r.status, 0) << args;
    const auto read = ReadIntelHex(r.out);
    EXPECT_TRUE(read) << args << ":\n" << r.out.substr(0, 300);
    return read.value_or(std::map<std::uint32_t, std::uint8_t>{});
  }
  static std::vector<std::uint8_t> Packed(const ShowRequest& request) {
    // Encodes the request's show stream in the packed form the firmware reads, as the bytes the
    // board image embeds.
    const std::string packed = EncodePacked(FirmwareSource(ShowStream(request)));
    return {packed.begin(), packed.end()};
  }
};

TEST_F(BoardHex, IsTheBoardsImageWithTheShowOrThePattern) {
  // A default request gives the built-in show, which the exporter uses when no --text is given.
  const std::vector<std::uint8_t> builtIn = Packed({});
  const board::Board& uno = *board::FindBoard("uno");
  EXPECT_EQ(Exported("--board uno --format hex"), AtAddresses(board::BoardImage(uno, {}, builtIn), 0));

  // Starts from the generic module's preset and then sets each value the command line below
  // passes, so the expected image carries the same overrides.
  board::SignSettings settings = board::WithModule({}, *board::ModuleOfName("generic"));
  settings.modules = 8;
  settings.entry = board::Entry::kLeft;
  settings.window = board::Window::kRight;
  settings.intensity = 9;
  const board::Board& mega = *board::FindBoard("mega");
  const ShowPhrases words = PhrasesOfMessage("Привет");
  EXPECT_EQ(Exported("--board mega --module generic --modules 8 --entry left --window right --intensity 9 "
                     "--text Привет --format hex"),
            AtAddresses(board::BoardImage(mega, settings, Packed({{0}, &words, nullptr, std::nullopt})), 0));
  // The pattern image takes only the module count; it also checks that --format=hex is read like
  // --format hex.
  EXPECT_EQ(Exported("--board nano-old --pattern --modules 4 --format=hex"),
            AtAddresses(board::BoardImageForPattern(*board::FindBoard("nano-old"), Modules(4)), 0));
}

}  // namespace
}  // namespace runline
