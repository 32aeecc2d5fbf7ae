// runline-export --show: a show file in every format, as the built-in show
// and as the effects it lists, and its refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/phrases.h"
#include "encode/firmware_frames.h"
#include "encode/show_stream.h"
#include "export/options.h"
#include "support/command.h"

namespace runline {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::Contents;
using testing::RunCommand;

class ShowFileExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("runline-show-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  CommandResult Export(const std::string& args) const {
    return RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args, dir_ / "stderr.txt");
  }
  fs::path dir_;
};

const fs::path kExamples = fs::path(RUNLINE_SOURCE_DIR) / "examples";

TEST_F(ShowFileExport, TheExamplesReadAndTheirEffectsOneToNineteenAreTheBuiltInShow) {
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    EXPECT_NO_THROW(ParseShowFile(Contents(entry.path()), entry.path().filename().string())) << entry.path();
  }
  const ShowFile builtIn = ParseShowFile(Contents(kExamples / "built-in.txt"), "built-in.txt");
  ASSERT_EQ(builtIn.items.size(), std::size_t{kLabelCount});
  for (int k = 1; k <= kLabelCount; ++k) {
    EXPECT_EQ(builtIn.items[static_cast<std::size_t>(k - 1)].effect, k);
    EXPECT_TRUE(builtIn.items[static_cast<std::size_t>(k - 1)].messages.empty());
  }
}

TEST_F(ShowFileExport, TheEffectsOneToNineteenWriteTheBuiltInShowByteForByte) {
  const std::string show = (kExamples / "built-in.txt").string();
  for (const std::string& args :
       {std::string("--format trace"), std::string("--format trace --press-at 0,30000,31010"),
        std::string("--format png --at 50000 --scale 2"), std::string("--format gif"),
        std::string("--format c"), std::string("--format packed"),
        std::string("--format packed --press-at 0,12345")}) {
    const fs::path builtIn = dir_ / "built-in", own = dir_ / "own";
    ASSERT_EQ(Export(args + " -o " + builtIn.string()).status, 0) << args;
    const CommandResult r = Export(args + " --show " + show + " -o " + own.string());
    ASSERT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_TRUE(Contents(builtIn) == Contents(own)) << args;
  }
}

// The show's changes of picture with the moment each begins, from a source
// of frames; equal neighbours (where one item ends as the next begins) merge.
struct Change {
  std::int64_t t;
  Frame frame;
  friend bool operator==(const Change&, const Change&) = default;
};
// Those that begin before `until`, when given.
void AddFrames(const FrameSource& source, std::int64_t at, std::vector<Change>& changes,
               std::optional<std::int64_t> until = std::nullopt) {
  source.play([&](const Frame& frame, std::uint16_t ms) {
    if (until && at >= *until) return;
    if (changes.empty() || changes.back().frame != frame) changes.push_back({at, frame});
    at += ms;
  });
}

ExportOptions EffectWith(int effect, const ShowItem& item) {
  ExportOptions o;
  o.effects = EffectRange{effect, effect};
  if (item.messages.size() == 1) o.phrases = PhrasesOfMessage(item.messages[0]);
  if (item.messages.size() == 2) o.phrases = PhrasesOfUnfolding(item.messages[0], item.messages[1]);
  return o;
}

// Item after item, `--effect N --text M` as the exporter writes it, shifted
// to where the item before ended, is what --show writes for the whole file:
// its ticks (the trace) and its frames (the GIF, the C header, the packed show).
TEST_F(ShowFileExport, ItemsAreTheSpansOfEffectAndTextOneAfterTheOther) {
  for (const char* text :
       {"9 ОТКРЫТО\n14 \"SALE -50%\"\n12\n16 \"С НОВЫМ\" \"ГОДОМ!\"\n3*2 Добро пожаловать\n",
        "1*2 AB\n2\n10 A\n10 B\n11 B\n19 X\n19\n", "19\n18\n", "5\n"}) {
    SCOPED_TRACE(text);
    ExportOptions whole;
    whole.show = std::make_shared<const ShowFile>(ParseShowFile(text, "f.txt"));
    const ShowStream show(RequestOf(whole));
    std::vector<std::string> got, expected;
    ASSERT_TRUE(show.Ticks([&](const TickRecord& r) {
      got.push_back(std::to_string(r.t) + " " + std::to_string(r.step) + " " + std::to_string(r.interval) +
                    " " + std::to_string(r.labels) + " " + std::string(r.frame->begin(), r.frame->end()));
    }));
    std::vector<Change> gotFrames, expectedFrames;
    AddFrames(show.Frames(), 0, gotFrames);

    std::int64_t at = 0;
    const auto& items = whole.show->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      for (int round = 0; round < items[i].count; ++round) {
        const ExportOptions effect = EffectWith(items[i].effect, items[i]);
        const ShowStream span(RequestOf(effect));
        // An item of effect 19 ends where the show's last tick would be,
        // unless it ends the show.
        const bool last = i + 1 == items.size() && round + 1 == items[i].count;
        const std::int64_t length = items[i].run.lengthMs;
        ASSERT_TRUE(span.Ticks([&](const TickRecord& r) {
          const std::int64_t t = r.t - span.Part().from;
          if (!last && t >= length) return;
          expected.push_back(std::to_string(t + at) + " " + std::to_string(r.step) + " " +
                             std::to_string(r.interval) + " " + std::to_string(r.labels) + " " +
                             std::string(r.frame->begin(), r.frame->end()));
        }));
        AddFrames(span.Frames(), at, expectedFrames, last ? std::nullopt : std::optional(at + length));
        at += length;
      }
    }
    EXPECT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
      if (got[i] != expected[i]) {
        ADD_FAILURE() << "tick " << i << ": " << got[i].substr(0, 30) << " vs " << expected[i].substr(0, 30);
        break;
      }
    }
    EXPECT_TRUE(gotFrames == expectedFrames) << gotFrames.size() << " vs " << expectedFrames.size();
  }
}

TEST_F(ShowFileExport, RefusalsAreOneLineWithStatus2AndWriteNothing) {
  const std::string good = Write("good.txt", "9 A\n");
  const std::string bad = Write("bad.txt", "# shop\n9 ОТКРЫТО\n12 Привет\n");
  fs::create_directory(dir_ / "folder");
  const std::string out = " -o " + (dir_ / "out").string();
  struct Case {
    std::string args, says;
  };
  for (const Case& c : std::vector<Case>{
           {"--show " + bad, bad + ":3: effect 12 shows no words (the effects with words are 1, 3, 9, 10, "
                                   "11, 14, 15, 16 and 19)"},
           {"--show " + (dir_ / "missing.txt").string(),
            (dir_ / "missing.txt").string() + ": cannot read it: No such file or directory"},
           {"--show " + (dir_ / "folder").string(),
            (dir_ / "folder").string() + ": is a folder; give a show file"},
           {"--show " + good + " --text B", "--text: give one of --text, --phrases and --show, once"},
           {"--phrases " + good + " --show " + good,
            "--show: give one of --text, --phrases and --show, once"},
           {"--show " + good + " --effect 9", "--show plays its own effects; leave out --effect"},
           {"--show", "--show: a value is missing"},
       }) {
    const CommandResult r = Export(out + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, "runline-export: " + c.says + "\n") << c.args;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.args;
  }
}

// A FIFO with no writer, or a device, at the show's or the words' path is
// refused at once: opening or reading it would wait for ever. Each run is
// bounded, so that a wait fails the test instead of hanging it.
TEST_F(ShowFileExport, FilesThatAreNotRegularAreRefusedWithoutWaiting) {
  const fs::path fifo = dir_ / "fifo", device = dir_ / "null";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A copy of /dev/null's node inside the test's folder.
  ASSERT_EQ(RunCommand("mknod " + device.string() + " c 1 3").status, 0);
  struct Case {
    std::string args, says;
  };
  for (const Case& c : std::vector<Case>{
           {"--show " + fifo.string(), fifo.string() + ": is a FIFO; give a show file"},
           {"--show " + device.string(), device.string() + ": is a device; give a show file"},
           {"--phrases " + fifo.string(),
            "--phrases: '" + fifo.string() + "' is a FIFO; give a file of ten short lines"},
           {"--phrases " + device.string(),
            "--phrases: '" + device.string() + "' is a device; give a file of ten short lines"},
       }) {
    const CommandResult r = RunCommand(
        "timeout 10 " + std::string(RUNLINE_EXPORT_BIN) + " -o " + (dir_ / "out").string() + " " + c.args,
        dir_ / "stderr.txt");
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, "runline-export: " + c.says + "\n") << c.args;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.args;
  }
}

}  // namespace
}  // namespace runline
