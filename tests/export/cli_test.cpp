// runline-export as a user runs it: exit status, messages and files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/phrases.h"
#include "matrix/matrix.h"
#include "support/command.h"

// Under AddressSanitizer a limit on address space stops the program at
// start (its shadow memory): the sanitizer's own limit on one allocation
// stands in for it.
#if defined(__SANITIZE_ADDRESS__)
#define RUNLINE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNLINE_TEST_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

using Result = runline::testing::CommandResult;

// Runs the exporter with a shell-quoted argument string.
Result Export(const std::string& args, const fs::path& dir) {
  return runline::testing::RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args, dir / "stderr.txt");
}

class ExportCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-cli-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Files in the folder other than the captured stderr.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != "stderr.txt") names.push_back(e.path().filename().string());
    }
    return names;
  }
  fs::path dir_;
};

TEST_F(ExportCli, BadInputGetsOneLineAndStatus2AndNoFile) {
  const std::string out = (dir_ / "t.txt").string();
  for (const std::string& args : {"--bogus -o " + out,
                                  "--format mp4 -o " + out,
                                  "--press-at 5 -o " + out,
                                  "--press-at 0,9,3 -o " + out,
                                  "--press-at 0,x -o " + out,
                                  "-o " + (dir_ / "missing" / "t.txt").string(),
                                  "-o " + dir_.string(),
                                  "--format png -o " + out,
                                  "--format png --at -5 -o " + out,
                                  "--format png --at 5 --scale 0 -o " + out,
                                  "--format png --at 5 --scale 17 -o " + out,
                                  std::string("--format gif"),
                                  "--format gif --from 90 --to 10 -o " + out,
                                  "--format gif --at 5 -o " + out,
                                  "--format trace --scale 2 -o " + out,
                                  "--format c --from 5 -o " + out,
                                  "--format gif --from 0 --to 86400001 -o " + out,
                                  "--format gif --press-at 0,1000000000000 -o " + out,
                                  "--format c --press-at 0,100000000 -o " + out,
                                  "\"$(printf -- '--bo\\ngus')\" -o " + out,
                                  "--effect 0 -o " + out,
                                  "--effect 9-8 -o " + out,
                                  "--effect 5 --press-at 0 -o " + out,
                                  "--format png --effect 2-3 -o " + out,
                                  "--format png --at 5 -o " + (dir_ / "t.gif").string(),
                                  "--format gif -o " + (dir_ / "t.PNG").string(),
                                  "-o " + (dir_ / "t.png").string()}) {
    const Result r = Export(args, dir_);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    EXPECT_EQ(r.err.rfind("runline-export: ", 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty()) << args;
    EXPECT_TRUE(Files().empty()) << args;
  }
}

// English by default; Russian where the environment names a Russian locale,
// the first of LC_ALL, LC_MESSAGES and LANG that is set deciding.
TEST_F(ExportCli, RefusalsSpeakTheLanguageTheEnvironmentNames) {
  const std::string show = (dir_ / "myshop.txt").string();
  std::ofstream(show) << "9 ОТКРЫТО\n# closed on Sundays\n12 ЗАКРЫТО\n";
  struct Case {
    const char* env;
    const char* says;
  };
  const Case cases[] = {
      {"", ":3: effect 12 shows no words (the effects with words are 1, 3, 9, 10, 11, 14, 15, 16 and 19)"},
      {"LANG=ru_RU.UTF-8",
       ":3: эффект 12 не показывает слов (эффекты со словами: 1, 3, 9, 10, 11, 14, 15, 16 и 19)"},
      {"LANG=en_US.UTF-8 LC_MESSAGES=ru_RU.UTF-8", ":3: эффект 12 не показывает слов"},
      {"LANG=ru_RU.UTF-8 LC_MESSAGES=ru_RU LC_ALL=C", ":3: effect 12 shows no words"},
      {"LANG=ru_RU.KOI8-R LC_MESSAGES=", ":3: эффект 12 не показывает слов"},
  };
  for (const Case& c : cases) {
    const Result r = runline::testing::RunCommand(std::string("env -u LC_ALL -u LC_MESSAGES -u LANG ") +
                                                      c.env + " " + RUNLINE_EXPORT_BIN + " --show " + show,
                                                  dir_ / "stderr.txt");
    EXPECT_EQ(r.status, 2) << c.env;
    EXPECT_EQ(r.err.rfind("runline-export: " + show, 0), 0u) << c.env << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.env << ": " << r.err;
  }
  const Result options = runline::testing::RunCommand(
      std::string("env LC_ALL=ru_RU.UTF-8 ") + RUNLINE_EXPORT_BIN + " --shwo " + show, dir_ / "stderr.txt");
  EXPECT_EQ(options.err, "runline-export: неизвестный параметр '--shwo' (см. --help)\n");
}

TEST_F(ExportCli, ANameAtTheFileSystemsLimitIsWritten) {
  const fs::path file = dir_ / std::string(250, 'n');
  const Result r = Export("--format c -o " + file.string(), dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Files(), std::vector<std::string>{file.filename().string()});
}

TEST_F(ExportCli, HelpDescribesTheOptions) {
  const Result r = Export("--help", dir_);
  EXPECT_EQ(r.status, 0);
  for (const char* word :
       {"--format", "--press-at", "--effect", "-o", "Example", "--format gif --effect 7"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

TEST_F(ExportCli, TraceToAFileMatchesTheTraceOnStdoutAndGetsTheUsualMode) {
  const Result toStdout = Export("--press-at 0,100", dir_);
  const fs::path file = dir_ / "show.trace";
  const Result toFile = Export("--press-at=0,100 -o " + file.string(), dir_);
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  // A header line, the five ticks up to the second press (the one at 100
  // comes first), then the whole second show.
  EXPECT_EQ(std::count(toStdout.out.begin(), toStdout.out.end(), '\n'), 1 + 5 + 3018);
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), toStdout.out);
  EXPECT_EQ(Files(), std::vector<std::string>{"show.trace"}) << "no temporary file left behind";
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// The exporter's refusals of a person's words: one line naming the fault,
// status 2, nothing written.
TEST_F(ExportCli, WordsTheSignCannotShowAreRefused) {
  std::ofstream(dir_ / "bad.txt") << "ok\n\nnaïve\n";
  std::ofstream(dir_ / "long.txt") << "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
  const std::string out = " -o " + (dir_ / "t.txt").string();
  struct Case {
    std::string args;
    const char* says;
  };
  for (const Case& c :
       {Case{"--text ''", "--text: the message is empty: give 1 to 16 characters"},
        Case{"--text 'Семнадцать букв!!'",
             "--text: the message has 17 characters; the sign holds at most 16"},
        Case{"--text \"$(printf 'a\\tb')\"",
             "--text: character 2 of the message, U+0009, is not on the sign"},
        Case{"--text 'ok 😀'", "--text: character 4 of the message, \"😀\" (U+1F600)"},
        Case{"--text 'über'", "--text: character 1 of the message, \"ü\" (U+00FC)"},
        Case{"--text '5 €'", "--text: character 3 of the message, \"€\" (U+20AC)"},
        Case{"--text \"$(printf 'a\\377')\"", "--text: character 2 of the message is not valid UTF-8"},
        Case{"--phrases " + (dir_ / "bad.txt").string(), "bad.txt':3: character 3 of the message, \"ï\""},
        Case{"--phrases " + (dir_ / "long.txt").string(), "long.txt':11: one line too many"},
        Case{"--phrases " + (dir_ / "missing.txt").string(), "--phrases: cannot read"},
        Case{"--text a --phrases " + (dir_ / "bad.txt").string(),
             "give one of --text, --phrases and --show"}}) {
    const Result r = Export(c.args + out, dir_);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "t.txt")) << c.args;
  }
}

// The exporter with at most `mb` megabytes to take: a program that
// allocates more fails (bad_alloc, or the sanitizer's report) instead of
// answering.
Result ExportWithin(int mb, const std::string& args, const fs::path& dir) {
#ifdef RUNLINE_TEST_ASAN
  const std::string limit =
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:max_allocation_size_mb=" + std::to_string(mb) + "\" ";
#else
  const std::string limit = "ulimit -v " + std::to_string(mb * 1024) + " && ";
#endif
  return runline::testing::RunCommand(limit + RUNLINE_EXPORT_BIN + " " + args, dir / "stderr.txt");
}

// Every size is checked before memory is taken for it: a matrix the
// protocols cannot carry is refused in one line, not allocated (65535 x
// 65535 pixels would be 13 GB).
TEST_F(ExportCli, ASizeIsRefusedBeforeItsMemoryIsTaken) {
  for (const char* url : {"ddp://127.0.0.1:9", "e131://127.0.0.1:9", "artnet://127.0.0.1:9"}) {
    for (const char* matrix : {"65535x65535", "20000x20000", "65535x1000"}) {
      const std::string args =
          std::string("--live ") + url + " --matrix " + matrix + " --scale 16 --effect 19";
      const Result r = ExportWithin(256, args, dir_);
      EXPECT_EQ(r.status, 2) << args << ": " << r.err;
      EXPECT_NE(r.err.find("63999 universes"), std::string::npos) << args << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    }
  }
  // The limit leaves room for what the exporter does need.
  EXPECT_EQ(ExportWithin(256, "--format gif --effect 7 -o " + (dir_ / "wave.gif").string(), dir_).status, 0);
}

// Without --format, -o's ending chooses the format: a show file to shop.gif
// is a GIF, to runline_show.h the packed header that --format packed writes.
TEST_F(ExportCli, TheOutputsNameChoosesTheFormat) {
  const std::string show = " --show " + std::string(RUNLINE_SOURCE_DIR) + "/examples/shop.txt";
  struct Case {
    std::string name, format, more;
  };
  for (const Case& c :
       {Case{"shop.gif", "gif", ""}, Case{"runline_show.h", "packed", ""}, Case{"shop.bin", "packed", ""},
        Case{"SHOW.H", "packed", ""}, Case{"shop.txt", "trace", ""}, Case{"shop.png", "png", " --at 3000"}}) {
    const Result named = Export(show + c.more + " -o " + (dir_ / c.name).string(), dir_);
    ASSERT_EQ(named.status, 0) << c.name << ": " << named.err;
    const fs::path given = dir_ / ("given-" + c.name);
    const Result r = Export(show + c.more + " --format " + c.format + " -o " + given.string(), dir_);
    ASSERT_EQ(r.status, 0) << c.format << ": " << r.err;
    EXPECT_EQ(runline::testing::Contents(dir_ / c.name), runline::testing::Contents(given)) << c.name;
  }
  EXPECT_EQ(runline::testing::Contents(dir_ / "shop.gif").substr(0, 6), "GIF89a");
  // The ending chooses the header in either case, as it chose the format.
  EXPECT_EQ(runline::testing::Contents(dir_ / "SHOW.H"), runline::testing::Contents(dir_ / "runline_show.h"));
}

// A show file from an old Mac (CR alone between lines) plays as it does with
// "\n"; a count set apart from its effect is refused, in one line.
TEST_F(ExportCli, AShowFileReadsEveryLineEndAndRefusesACountSetApart) {
  std::string text = runline::testing::Contents(fs::path(RUNLINE_SOURCE_DIR) / "examples" / "shop.txt");
  ASSERT_NE(text.find('\n'), std::string::npos);
  std::ofstream(dir_ / "unix.txt", std::ios::binary) << text;
  std::replace(text.begin(), text.end(), '\n', '\r');
  std::ofstream(dir_ / "mac.txt", std::ios::binary) << text;
  std::ofstream(dir_ / "apart.txt", std::ios::binary) << "12\n9 * 2 A\n";
  const Result unix = Export("--show " + (dir_ / "unix.txt").string(), dir_);
  const Result mac = Export("--show " + (dir_ / "mac.txt").string(), dir_);
  ASSERT_EQ(mac.status, 0) << mac.err;
  EXPECT_EQ(mac.out, unix.out);
  const Result apart = Export("--show " + (dir_ / "apart.txt").string(), dir_);
  EXPECT_EQ(apart.status, 2);
  EXPECT_EQ(apart.err,
            "runline-export: " + (dir_ / "apart.txt").string() +
                ":2: '* 2 A': a count follows the effect at once, as in 9*2; words that begin with "
                "'*' are quoted\n");
}

// The hanging phrase that ends the show, drawn from the placement rule.
std::string HangingFrameHex(std::string_view utf8) {
  runline::Sign sign;
  const runline::ShowPhrases phrases = runline::PhrasesOfMessage(utf8);
  sign.CurrentText = phrases[runline::PhraseSlot::kHanging];
  runline::PlaceText(sign);
  runline::DrawMatrix(sign);
  std::string hex;
  char byte[3];
  for (std::uint8_t column : sign.Drawn) {
    std::snprintf(byte, sizeof byte, "%02x", column);
    hex += byte;
  }
  return hex;
}

TEST_F(ExportCli, AMessageReachesEveryFormatAndEndsTheShowCentred) {
  const std::string message = "Ёлка 2026";
  const Result trace = Export("--text '" + message + "'", dir_);
  ASSERT_EQ(trace.status, 0) << trace.err;
  const std::string last = trace.out.substr(trace.out.rfind('\n', trace.out.size() - 2) + 1);
  EXPECT_NE(last.find(HangingFrameHex(message)), std::string::npos) << last;
  const Result builtIn = Export("", dir_);
  ASSERT_EQ(builtIn.status, 0) << builtIn.err;
  // Effect 1 is 20 characters shorter (the message and a space: 10 for 30), six ticks each.
  EXPECT_EQ(std::count(builtIn.out.begin(), builtIn.out.end(), '\n') -
                std::count(trace.out.begin(), trace.out.end(), '\n'),
            20 * 6);
  for (const char* format : {"png --at 3000", "gif --effect 19", "c", "packed"}) {
    const fs::path file = dir_ / "out";  // a name of no format's ending: --format's
    const Result r = Export("--text '" + message + "' --format " + format + " -o " + file.string(), dir_);
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_GT(fs::file_size(file), 0u) << format;
  }
}

}  // namespace
