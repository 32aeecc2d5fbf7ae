// Every refusal a person can meet, from the show file to the live URL, has
// its Russian in the catalogue: a new English message without one fails here.
#include "base/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/phrases.h"
#include "app/show_file.h"
#include "board/board_image.h"
#include "cli/live_options.h"
#include "cli/options.h"
#include "live/serial_port.h"

namespace runline {
namespace {

// n copies of s joined; an n of zero or less gives an empty string.
std::string Repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The message `make` throws, or a failure when it throws none.
std::string Refusal(const std::function<void()>& make) {
  // Any std::exception counts as the refusal; when make throws nothing, a non-fatal failure is
  // recorded and an empty string still goes into the list.
  try {
    make();
  } catch (const std::exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "accepted";
  return {};
}

// Collects the message of each refusal, one per input, in input order.
std::vector<std::string> ShowFileRefusals() {
  std::vector<std::string> out;
  // Each text is a show file that ParseShowFile must refuse, among them an empty file, a byte that
  // is no UTF-8, a letter cut short, an unclosed quote and files made long by repetition.
  for (const std::string& text :
       std::vector<std::string>{"0\n",
                                "x\n",
                                "3*0 A\n",
                                "3*\n",
                                "9x\n",
                                "12 Привет\n",
                                "9 Семнадцать букв!!\n",
                                "9 naïve\n",
                                "16 \"ok\" \"€\"\n",
                                "16 \"a\" \"b\" \"c\"\n",
                                "9 \"a\" \"b\"\n",
                                "9 \"abc\n",
                                "9 \"a\\n\"\n",
                                "9 \"a\" junk\n",
                                "9 \"\"\n",
                                "",
                                Repeated("2\n", 257),
                                "9 a\xff\n",
                                "9 ab\xD0\n",
                                "2\n" + Repeated("#" + std::string(99, ' ') + "\n", 700),
                                Repeated("1*99\n2*99\n3*99\n4*99\n5*99\n6*99\n7*99\n8*99\n", 32)}) {
    // The trace shows at most 20 bytes, enough to tell the cases apart without printing the long
    // repeated ones whole.
    SCOPED_TRACE(text.substr(0, 20));
    out.push_back(Refusal([&] { ParseShowFile(text, "f.txt"); }));
  }
  // Eleven lines of A are refused as a phrases file.
  out.push_back(Refusal([] { PhrasesOfFile(Repeated("A\n", 11), "p.txt"); }));
  return out;
}

// Command lines and live URLs that must be refused, each yielding one message.
std::vector<std::string> CommandLineRefusals() {
  // TempDir is an existing folder, so --show on it names a directory, and the no-such files inside
  // it are missing.
  const std::string folder = testing::TempDir();
  const std::vector<std::vector<std::string>> lines = {
      {"--shwo", "x"},
      {"--text", "a", "--text", "b"},
      {"--text", "a", "--show", "x"},
      {"--show", folder},
      {"--show", folder + "/no-such-show.txt"},
      {"--phrases", folder + "/no-such-phrases.txt"},
      {"--text", ""},
      {"--loop=yes"},
      {"--matrix", "32x8"},
      {"--live", "ddp://127.0.0.1", "--matrix"},
      {"--live", "ddp://127.0.0.1", "--matrix", "0x8"},
      {"--live", "ddp://127.0.0.1", "--brightness", "x"},
      {"--live", "ddp://127.0.0.1", "--scale", "-0"},
      {"--live", "ddp://127.0.0.1", "--window", "middle"},
      {"--live", "ddp://127.0.0.1", "--offset", "--1,0"},
      {"--live", "ddp://127.0.0.1", "--offset", "0,1", "--window=left"},
      {"--live", "ddp://127.0.0.1", "--order", "RGX"},
      {"--live", "ddp://127.0.0.1", "--gamma", "0"},
      {"--live", "ddp://127.0.0.1", "--colour", "red"},
      {"--live", "ddp://127.0.0.1", "--matrix", "32x8", "--panel", "5x8"},
      {"--live", "ddp://127.0.0.1", "--matrix", "32x8", "--offset", "40,0"},
      {"--live", "e131://127.0.0.1", "--start-channel", "512"},
      {"--live", "serial:///tmp/no-such-board", "--panel", "8x8"},
      {"--effect", "x"},
      {"--effect", "5-3"},
      {"--press-at", "0,20,10"},
      {"--press-at", "5"},
      {"--press-at", "0,x"},
      {"--format", "c", "-o", ""},
  };
  std::vector<std::string> out;
  for (const auto& args : lines) {
    // PrintToString shows the whole argument list in a failure.
    SCOPED_TRACE(::testing::PrintToString(args));
    // Each line passes through parsing, the live check, the board layout check and the layout's
    // own Check in that order, so the message kept is that of the first stage to throw.
    out.push_back(Refusal([&] {
      const CommandLine o = ParseCommandLine(Program::kExporter, args);
      RefuseWithoutLive(Program::kExporter, o);
      RefuseLayoutOfBoard(o);
      o.layout.Check();
    }));
  }
  // Each URL is refused by ParseLiveUrl alone, without a command line around it.
  for (const char* url :
       {"nope", "ftp://x", "serial://dev", "ddp://[::1", "ddp://[zz]", "ddp://[::1]x", "ddp://", "ddp://a b",
        "ddp://x?", "ddp://x:0", "ddp://x?y=1", "ddp://x?id=1&id=2", "ddp://x?id=0", "artnet://x?sync=2",
        "artnet://x?universe=40000", "e131://x?interface=nope", "serial:///dev/x?baud=7"}) {
    SCOPED_TRACE(url);
    out.push_back(Refusal([&] { live::ParseLiveUrl(url); }));
  }
  return out;
}

// What is left in English: the words of an English sentence outside what a
// person wrote (in quotes).
bool HasEnglishWords(std::string text) {
  // Quoted spans, single quotes first and then double, are erased along with their quotes, so a
  // person's own words are not counted; text is a copy, so the caller's string stays as it was.
  for (const char quote : {'\'', '"'}) {
    // After an erase the search resumes at open, which now holds the character after the removed
    // span; an unpaired quote ends that pass and leaves the rest in place.
    for (std::size_t open = text.find(quote); open != std::string::npos; open = text.find(quote, open)) {
      const std::size_t close = text.find(quote, open + 1);
      if (close == std::string::npos) break;
      text.erase(open, close - open + 1);
    }
  }
  // Small words count only between spaces ('cannot' only before one); for example "Файл 'the x' не
  // найден" loses its quoted part and gives false.
  for (const char* word : {" the ", " is ", " not ", " of ", " and ", " to ", " or ", " a ", "cannot "}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

// What the live outputs and the exporter report as they run, as they say it.
std::vector<std::string> RunningReports() {
  // Written out here as the outputs word them, rather than produced by running the outputs.
  return {
      "ddp://127.0.0.1:4048: 3 of 120 packets not sent: Connection refused",
      "e131://127.0.0.1:5568: 1 of 9 packets not sent: the send buffer was full",
      "serial:///dev/ttyUSB0: no such device (is the board plugged in?)",
      "serial:///dev/ttyUSB0: cannot set it raw at 115200 baud: Input/output error",
      "artnet://127.0.0.1:6454: the host nowhere does not resolve (Name or service not known)",
      "playing on ddp://127.0.0.1:4048 again and again; Ctrl+C stops",
      "cannot keep the E1.31 source id (Permission denied); a new one serves this run",
      "--format gif: 0 to 90000000 ms is longer than a day; choose a part with --from and --to",
      "out.gif: write failed: No space left on device",
      "picture 64 of 1380",
  };
}

// A board written through its bootloader: the image refused, the port
// refused or lost, the bootloader's failures, and the exporter's lines.
std::vector<std::string> BoardReports() {
  // Zero modules and intensity 99 are out of range, so each SettingsBlock call throws.
  board::SignSettings noModules, tooBright;
  noModules.modules = 0;
  tooBright.intensity = 99;
  // 1 << 20 is 1048576 zero bytes, far beyond the 32256 bytes the Uno has room for.
  const std::string huge(1 << 20, '\0');
  const std::vector<std::uint8_t> show(huge.begin(), huge.end());
  // The option prefixes are added here, so the prefixed messages are the ones checked; a folder
  // and a path in a missing directory are the two ports refused on opening.
  std::vector<std::string> out = {
      Refusal([&] { board::SettingsBlock(noModules, {}, false); }),
      Refusal([&] { board::SettingsBlock(tooBright, {}, false); }),
      "--board uno: " + Refusal([&] { board::BoardImage(*board::FindBoard("uno"), {}, show); }),
      "--upload: " + Refusal([] { live::SerialPort::Open(testing::TempDir(), 115200); }),
      Refusal([] { live::SerialPort::Open("/nonexistent/ttyUSB9", 115200); }),
  };
  // Messages from uploads, serial ports and the exporter's report, written out as they read, with
  // concrete numbers, addresses and device names.
  for (
      const char* m : {
          "--board uno: this build carries no board images (it was built without avr-gcc)",
          "--board nano: the show does not fit the Arduino Nano: it needs 31000 bytes of flash, the board "
          "has "
          "30720",
          "The port is gone: was the board unplugged?",
          "The port is gone: '/dev/ttyUSB0' went away (unplugged?): Input/output error",
          "Cancelled: the board waits in its bootloader, and the next write goes ahead.",
          "The image takes 40000 bytes; the Arduino Uno has room for 32256.",
          "The bootloader stopped answering while reading the signature: was the board unplugged or reset?",
          "The bootloader stopped answering while writing at 0x0100: was the board unplugged or reset?",
          "The bootloader stopped answering while verifying at 0x7F80: was the board unplugged or reset?",
          "The bootloader stopped answering while leaving: was the board unplugged or reset?",
          "No bootloader answered at 115 200 and 57 600 baud: is another program using the port? is it the "
          "right board?",
          "The chip on the board is ATmega2560, not the ATmega328P of the Arduino Uno: is it the right "
          "board?",
          "The chip on the board is an unknown chip (signature 1E 95 0F), not the ATmega328P of the Arduino "
          "Uno: is it the right board?",
          "Verify failed at address 0x0102: wrote 0x0C, read 0xFF.",
          "cannot read the settings of '/dev/ttyUSB0': Input/output error",
          "cannot read from '/dev/ttyUSB0': Input/output error",
          "cannot write to '/dev/ttyUSB0': Input/output error",
          "cannot set raw '/dev/ttyUSB0': Input/output error",
          "cannot set 250000 baud on '/dev/ttyUSB0': Invalid argument",
          "cannot set '/dev/ttyUSB0' to 10 baud: the rate is from 300 to 4000000",
          "'/dev/ttyUSB0' cannot make 250000 baud (it comes to 230400)",
          "'/dev/ttyUSB0' did not take what was written in 1500 ms",
          "--upload: '/dev/tty' is the terminal this program runs in, not a serial port",
          "--upload: '/dev/console' is the system console, not a serial port",
          "--upload: '/dev/ptmx' is the pseudo-terminals' multiplexer, not a serial port",
          "--upload: '/dev/tty1' is a virtual console, not a serial port",
          "--upload: '/dev/null' is not a serial port (a mem device), so it was not opened",
          "--upload: '/dev/x' is not a serial port (a device the system lists as no terminal), so it was not "
          "opened",
          "Arduino Uno on '/dev/ttyUSB0': 32 256 bytes of 32 768 (the player, the settings and the show)",
          "Arduino Uno on '/dev/ttyUSB0': 3 584 bytes of 32 768 (the player and the test pattern)",
          "the bootloader answered at 115 200 baud, signature 1E 95 0F (ATmega328P); 3 584 bytes written and "
          "verified in 1.2 s",
          "the bootloader answered, signature 1E 95 87 (ATmega32U4); 3 584 bytes written and verified in 0.9 "
          "s",
      })
    out.emplace_back(m);
  return out;
}

// Numbers, signature bytes and the chip name pass through unchanged, while the decimal point of
// 1.2 becomes a comma and the byte count moves after its label.
TEST(MessageCatalogue, TheBoardsWriteSaysInRussian) {
  EXPECT_EQ(
      Localized("the bootloader answered at 115 200 baud, signature 1E 95 0F (ATmega328P); 3 584 bytes "
                "written and verified in 1.2 s",
                Language::kRussian),
      "загрузчик ответил на 115 200 бод, подпись 1E 95 0F (ATmega328P); записано и проверено байт: 3 584 "
      "за 1,2 с");
  // The address 0x0100 is carried into the Russian sentence as written.
  EXPECT_EQ(
      Localized("The bootloader stopped answering while writing at 0x0100: was the board unplugged or reset?",
                Language::kRussian),
      "Загрузчик перестал отвечать при записи по адресу 0x0100: плату отключили или сбросили?");
}

TEST(MessageCatalogue, EveryRefusalHasItsRussianThroughAndThrough) {
  // Refusals from show files, running reports, board messages and command lines are gathered into
  // one list before any is checked.
  std::vector<std::string> all = ShowFileRefusals();
  for (std::string& m : RunningReports()) all.push_back(std::move(m));
  for (std::string& m : BoardReports()) all.push_back(std::move(m));
  for (std::string& m : CommandLineRefusals()) all.push_back(std::move(m));
  for (const std::string& m : all) {
    const std::optional<std::string> russian = Translated(m, Language::kRussian);
    // ASSERT stops the test at the first message with no Russian, so later gaps show only once
    // that one is added.
    ASSERT_TRUE(russian) << "no Russian for: " << m;
    // A Russian entry that still holds English words outside quotes fails, naming both the English
    // and the Russian.
    EXPECT_FALSE(HasEnglishWords(*russian)) << m << "\n -> " << *russian;
  }
}

}  // namespace
}  // namespace runline
