// The packed format, played back by the firmware player on the desktop:
// exactly the C header's frames for any presses, a header a player can
// check, and bad or cut data refused without a read outside it.
//
// The decoder fuzz runs RUNLINE_PACKED_FUZZ inputs (default 10000), each a
// seeded mutation of the whole show; RUNLINE_PACKED_SEED=s replays seed s.
#include "encode/packed.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "encode/firmware_frames.h"
#include "runline_player.h"
#include "support/command.h"
#include "support/show_trace.h"

namespace runline {
namespace {

using runline::testing::SameFrame;

// Data that the player may read only through its hook; every read outside
// it is counted.
struct Bytes {
  std::vector<std::uint8_t> bytes;
  std::size_t outside = 0;
};

std::uint8_t ReadChecked(const void* data, runline_offset offset) {
  auto* b = static_cast<Bytes*>(const_cast<void*>(data));
  if (offset >= b->bytes.size()) {
    ++b->outside;
    return 0;
  }
  return b->bytes[offset];
}

Bytes Of(const std::string& s) { return {std::vector<std::uint8_t>(s.begin(), s.end())}; }

int Open(runline_player& p, Bytes& data) {
  return runline_open(&p, &data, static_cast<std::uint32_t>(data.bytes.size()), ReadChecked);
}

std::uint32_t Le(const std::string& s, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n; i-- > 0;) v = v << 8 | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

class Packed : public ::testing::Test {
 protected:
  // The whole show and its bytes, made on first use: each test runs in a
  // process of its own, and one that never looks at them does not pay for
  // encoding the show twice.
  static const ShowTimeline& Whole() {
    static const ShowTimeline timeline = RecordTimeline({0});
    return timeline;
  }
  static const std::string& WholeV2() {  // version 2, the default
    static const std::string packed = EncodePacked(Whole());
    return packed;
  }
  static const std::string& WholeV1() {  // for the players of version 1
    static const std::string packed = EncodePacked(Whole(), 1);
    return packed;
  }
};

// Plays all of `packed` and compares it with the C header's frames.
void ExpectSameShow(const std::string& packed, const ShowTimeline& tl, const std::string& what) {
  const FirmwareShow show = FirmwareFrames(tl);
  Bytes data = Of(packed);
  runline_player p;
  ASSERT_EQ(Open(p, data), RUNLINE_OK) << what;
  for (std::size_t i = 0; i < show.frames.size(); ++i) {
    std::uint16_t ms = 1;
    ASSERT_EQ(runline_next(&p, &ms), RUNLINE_FRAME) << what << ": frame " << i;
    Frame got;
    std::copy(p.frame, p.frame + RUNLINE_COLUMNS, got.begin());
    ASSERT_TRUE(SameFrame(show.frames[i].frame, got)) << what << ": frame " << i;
    ASSERT_EQ(ms, show.frames[i].ms) << what << ": frame " << i;
  }
  std::uint16_t ms = 0;
  EXPECT_EQ(runline_next(&p, &ms), RUNLINE_END) << what;
  EXPECT_EQ(runline_next(&p, &ms), RUNLINE_END) << what << ": the end stays";
  EXPECT_EQ(data.outside, 0u) << what;
}

TEST_F(Packed, PlaysTheCHeadersFramesForAnyPresses) {
  ExpectSameShow(WholeV2(), Whole(), "the whole show");
  ExpectSameShow(WholeV1(), Whole(), "the whole show, version 1");
  // The smaller version is the point of it.
  EXPECT_LT(WholeV2().size() * 10, WholeV1().size() * 8)
      << WholeV2().size() << " against " << WholeV1().size();
  // Cut short at once, mid-effect, twice within a tick, at the show's end,
  // and a pause past 16 bits of milliseconds after the end.
  for (const std::vector<std::int64_t>& presses : std::vector<std::vector<std::int64_t>>{
           {0, 0}, {0, 30000}, {0, 5000, 5003, 60000}, {0, 107905}, {0, 200000}}) {
    const ShowTimeline tl = RecordTimeline(presses);
    for (const int version : {1, 2}) {
      std::string what = "version " + std::to_string(version) + ", presses";
      for (std::int64_t t : presses) what += " " + std::to_string(t);
      ExpectSameShow(EncodePacked(tl, version), tl, what);
    }
  }
  // A part of the show: its last frame lasts until the part's end.
  const ShowTimeline part = PartOf(Whole(), 10000, 20000);
  ASSERT_EQ(FirmwareFrames(part).frames.back().ms, *part.endsAt - part.changes.back().t);
  ExpectSameShow(EncodePacked(part), part, "10 to 20 s");
  ExpectSameShow(EncodePacked(part, 1), part, "10 to 20 s, version 1");
}

TEST_F(Packed, PlaysTheCHeadersFramesForSeededPresses) {
  // Up to six presses anywhere in the first four minutes, some within a
  // tick of each other.
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::int64_t> presses{0};
    for (std::uint64_t n = rng() % 6; n-- > 0;) {
      presses.push_back(rng() % 3 == 0 ? presses.back() + static_cast<std::int64_t>(rng() % 25)
                                       : static_cast<std::int64_t>(rng() % 240000));
    }
    std::sort(presses.begin(), presses.end());
    std::string what = "seed " + std::to_string(seed) + ": presses";
    for (std::int64_t t : presses) what += " " + std::to_string(t);
    const ShowTimeline tl = RecordTimeline(presses);
    ExpectSameShow(EncodePacked(tl, seed % 2 ? 2 : 1), tl, what);
  }
}

TEST_F(Packed, HeaderNamesTheFormatAndTheShow) {
  for (const int version : {1, 2}) {
    const std::string& s = version == 1 ? WholeV1() : WholeV2();
    EXPECT_EQ(s.substr(0, 4), "RLPK");
    EXPECT_EQ(s[4], version) << "version";
    EXPECT_EQ(s[5], 96) << "columns";
    EXPECT_LE(s[6], RUNLINE_MAX_DEPTH);
    EXPECT_EQ(Le(s, 8, 4), 2862u) << "frames, as many as the C header's";
    EXPECT_EQ(Le(s, 12, 4), 107905u) << "ms until the last frame";
    // Version 2's four code tables stand between the durations and the body.
    std::size_t body = 20 + 2 * static_cast<std::size_t>(s[7]);
    for (int table = 0; version == 2 && table < 4; ++table) {
      const std::size_t longest = static_cast<std::uint8_t>(s[body]);
      ASSERT_LE(longest, 15u) << "table " << table;
      std::size_t symbols = 0;
      for (std::size_t n = 1; n <= longest; ++n) symbols += static_cast<std::uint8_t>(s[body + n]);
      body += 1 + longest + symbols;
    }
    EXPECT_EQ(Le(s, 16, 4), s.size() - body) << "body length, version " << version;
  }
}

TEST_F(Packed, CHeaderHoldsTheBytesInFlashOnAvr) {
  const std::string h = PackedCHeader("RL\x01");
  EXPECT_NE(h.find("#define RUNLINE_SHOW_SIZE 3u"), std::string::npos) << h;
  EXPECT_NE(h.find("runline_show[RUNLINE_SHOW_SIZE] RUNLINE_PROGMEM = {\n  0x52,0x4c,0x01\n};"),
            std::string::npos)
      << h;
  EXPECT_NE(h.find("#define RUNLINE_PROGMEM PROGMEM"), std::string::npos) << h;
}

TEST_F(Packed, RefusesWhatItCannotPlay) {
  auto with = [&](std::size_t at, char byte, const std::string& packed) {
    std::string s = packed;
    s[at] = byte;
    return s;
  };
  const std::string& v1 = WholeV1();
  const std::string& v2 = WholeV2();
  const std::size_t tables = 20 + 2 * static_cast<std::size_t>(v2[7]);
  const struct {
    const char* what;
    std::string bytes;
    int error;
  } cases[] = {
      {"empty", "", RUNLINE_ERR_MAGIC},
      {"another file", "GIF89a" + std::string(30, '\0'), RUNLINE_ERR_MAGIC},
      {"the magic alone", "RLPK", RUNLINE_ERR_TRUNCATED},
      {"a later version", with(4, 3, v2), RUNLINE_ERR_VERSION},
      {"version 0", with(4, 0, v1), RUNLINE_ERR_VERSION},
      {"another sign width", with(5, 64, v1), RUNLINE_ERR_VERSION},
      {"another sign width, version 2", with(5, 64, v2), RUNLINE_ERR_VERSION},
      {"deeper repeats than the player's", with(6, RUNLINE_MAX_DEPTH + 1, v2), RUNLINE_ERR_DEPTH},
      {"16 durations", with(7, 16, v1), RUNLINE_ERR_CORRUPT},
      {"a body longer than the data", with(19, 1, v1), RUNLINE_ERR_TRUNCATED},
      {"a body longer than the data, version 2", with(19, 1, v2), RUNLINE_ERR_TRUNCATED},
      {"a code of 16 bits", with(tables, 16, v2), RUNLINE_ERR_CORRUPT},
      {"a table's symbols cut short", v2.substr(0, tables + 1 + static_cast<std::size_t>(v2[tables]) + 3),
       RUNLINE_ERR_TRUNCATED},
  };
  for (const auto& c : cases) {
    Bytes data = Of(c.bytes);
    runline_player p;
    EXPECT_EQ(Open(p, data), c.error) << c.what;
    std::uint16_t ms = 0;
    EXPECT_EQ(runline_next(&p, &ms), c.error) << c.what << ": next repeats the error";
    EXPECT_EQ(data.outside, 0u) << c.what;
  }
  // Every cut of the data is seen at once.
  for (const std::string* packed : {&WholeV2(), &WholeV1()}) {
    for (std::size_t n = 0; n < packed->size(); ++n) {
      Bytes data = Of(packed->substr(0, n));
      runline_player p;
      ASSERT_LT(Open(p, data), 0) << "cut to " << n << " bytes, version " << int{(*packed)[4]};
      ASSERT_EQ(data.outside, 0u) << "cut to " << n << " bytes";
    }
  }
}

std::string Times(const std::string& s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

// Plays `frames` - 1 frames of the show, then expects `result` of the last,
// with no read outside the data.
void ExpectLastResult(const std::string& show, int frames, int result, const char* what) {
  Bytes data = Of(show);
  runline_player p;
  ASSERT_EQ(Open(p, data), RUNLINE_OK) << what;
  std::uint16_t ms = 0;
  for (int f = 1; f < frames; ++f) ASSERT_EQ(runline_next(&p, &ms), RUNLINE_FRAME) << what << ": frame " << f;
  EXPECT_EQ(runline_next(&p, &ms), result) << what;
  EXPECT_EQ(data.outside, 0u) << what;
}

TEST_F(Packed, BadOperationsAreErrors) {
  // A show of `frames` frames with this body.
  auto show = [](const std::string& body, int frames) {
    std::string s = "RLPK\x01\x60\x01";
    s += '\0';
    s += static_cast<char>(frames);
    s += std::string(7, '\0');
    s += static_cast<char>(body.size());
    s += std::string(3, '\0');
    return s + body;
  };
  // The result of the last frame; those before it are played.
  const struct {
    const char* what;
    std::string body;
    int result;
    int frames = 1;
  } cases[] = {
      {"a literal of the whole sign", "\x91" + std::string(96, '\x7f'), RUNLINE_FRAME},
      {"no operation", "", RUNLINE_ERR_CORRUPT},
      {"a frame that never ends", "\x01", RUNLINE_ERR_CORRUPT},
      {"the eighth kind", "\xf1", RUNLINE_ERR_CORRUPT},
      {"a skip past the last column", std::string("\x80\x61", 2), RUNLINE_ERR_CORRUPT},
      {"a literal cut short", "\x93\x01\x02", RUNLINE_ERR_CORRUPT},
      {"a scroll from beyond the sign", std::string("\xb0\x60", 2), RUNLINE_ERR_CORRUPT},
      {"a shift from left of the sign", std::string("\xc1\xff", 2), RUNLINE_ERR_CORRUPT},
      {"a shift by nothing", std::string("\xc1\x00", 2), RUNLINE_ERR_CORRUPT},
      {"a duration not in the table", "\xd1", RUNLINE_ERR_CORRUPT},
      {"a number of six bytes", "\x80\xff\xff\xff\xff\xff\x01", RUNLINE_ERR_CORRUPT},
      {"a repeat of what follows", std::string("\x62\x00\x81", 3), RUNLINE_ERR_CORRUPT},
      {"a repeat before the body", std::string("\x01\x01\x62\x05", 4), RUNLINE_ERR_CORRUPT},
      {"a repeat of itself", std::string("\x01\x01\x62\x01", 4), RUNLINE_ERR_CORRUPT},
      {"a repeat that ends the frame", std::string("\x01\x01\xe2\x02", 4), RUNLINE_ERR_CORRUPT},
      {"a repeat that ends inside a literal", std::string("\x12\x01\x01\x62\x03\x81", 6),
       RUNLINE_ERR_CORRUPT},
      {"a repeat of a whole literal", std::string("\x12\x01\x01\x63\x03\x81", 6), RUNLINE_FRAME},
      // The last operation of the data: seen before the frame is given.
      {"a repeat that ends inside the show's last literal", std::string("\x92\x01\x01\x62\x03", 5),
       RUNLINE_ERR_CORRUPT, 2},
      {"a repeat that ends inside the last repeat in it", std::string("\x81\x01\x61\x02\x62\x03", 6),
       RUNLINE_ERR_CORRUPT, 3},
      {"a repeat of a whole repeat, last", std::string("\x81\x01\x61\x02\x63\x03", 6), RUNLINE_FRAME, 3},
      // Each repeats the one before it.
      {"a repeat nine deep", "\x01\x01" + Times("\x62\x02", 9) + "\x81", RUNLINE_ERR_DEPTH},
      {"eight deep", "\x01\x01" + Times("\x62\x02", 8) + "\x81", RUNLINE_FRAME},
      // Each repeats all before it: 255 operations without a frame.
      {"repeats that never finish a frame",
       "\x50\x05\x62\x02\x64\x04\x66\x06\x68\x08\x6a\x0a\x6c\x0c\x6e\x0e\x81", RUNLINE_ERR_CORRUPT},
      {"a frame of 127 operations", "\x50\x05\x62\x02\x64\x04\x66\x06\x68\x08\x6a\x0a\x6c\x0c\x81",
       RUNLINE_FRAME},
  };
  for (const auto& c : cases) ExpectLastResult(show(c.body, c.frames), c.frames, c.result, c.what);
}

// Version 2 data made by hand: bits, the highest first.
class Bits {
 public:
  Bits& Put(std::uint32_t v, int n) {
    while (n-- > 0) {
      if (used_ % 8 == 0) bytes_ += '\0';
      if ((v >> n) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
    return *this;
  }
  // Every table of these shows codes symbol s as the 8 bits of s.
  Bits& Op(int kind, bool ends, int arg) {
    return Put(static_cast<std::uint32_t>(kind | ends << 3 | (arg & 15) << 4), 8);
  }
  Bits& Symbol(int s) { return Put(static_cast<std::uint32_t>(s), 8); }
  // A repeat of n operations that begin `distance` bits before it.
  Bits& Repeat(int n, std::uint32_t distance) {
    int width = 0;
    while (distance >> width) ++width;
    return Op(6, false, 0).Symbol(n).Symbol(width).Put(distance, width - 1);
  }
  std::size_t size() const { return used_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t used_ = 0;
};

// A version 2 show of `frames` frames with this body and four tables of
// 8-bit codes: symbols 0 to 254, each coded as itself.
std::string V2Show(const Bits& body, int frames) {
  std::string s = "RLPK\x02\x60\x08";
  s += '\0';
  s += static_cast<char>(frames);
  s += std::string(7, '\0');
  for (int i = 0; i < 4; ++i) s += static_cast<char>(body.bytes().size() >> (8 * i));
  for (int table = 0; table < 4; ++table) {
    s += std::string("\x08\0\0\0\0\0\0\0\xff", 9);
    for (int sym = 0; sym < 255; ++sym) s += static_cast<char>(sym);
  }
  return s + body.bytes();
}

TEST_F(Packed, BadOperationsAreErrorsInVersion2) {
  // Repeats each of the one before: n deep, then a frame's end.
  auto chain = [](int n) {
    Bits b;
    b.Op(1, false, 0).Symbol(1).Symbol(1);
    for (int i = 0; i < n; ++i) b.Repeat(1, i == 0 ? 24 : 28);
    return b.Op(0, true, 0).Symbol(1);
  };
  // Each repeats everything before it: the operations double.
  Bits doubling;
  doubling.Op(1, false, 0).Symbol(1).Symbol(1);
  for (int i = 1; i <= 8; ++i) {
    doubling.Repeat(i, static_cast<std::uint32_t>(doubling.size()));
  }
  doubling.Op(0, true, 0).Symbol(1);
  const Bits literal = Bits().Op(1, false, 0).Symbol(1).Symbol(1).Op(1, true, 0).Symbol(1).Symbol(2);
  const struct {
    const char* what;
    Bits body;
    int result;
    int frames = 1;
  } cases[] = {
      {"a literal of the whole sign",
       [] {
         Bits b;
         b.Op(1, true, 0).Symbol(96);
         for (int i = 0; i < 96; ++i) b.Symbol(0x7f);
         return b;
       }(),
       RUNLINE_FRAME},
      {"no operation", Bits(), RUNLINE_ERR_CORRUPT},
      {"a frame that never ends", Bits().Op(0, false, 0).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"the eighth kind", Bits().Op(7, true, 0).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"a code the table lacks", Bits().Symbol(255), RUNLINE_ERR_CORRUPT},
      {"a count of 0", Bits().Op(0, true, 0).Symbol(0), RUNLINE_ERR_CORRUPT},
      {"a skip past the last column", Bits().Op(0, true, 0).Symbol(97), RUNLINE_ERR_CORRUPT},
      {"a skip with an argument", Bits().Op(0, true, 1).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"a literal cut short", Bits().Op(1, true, 0).Symbol(3).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"a shift from beyond the sign", Bits().Op(3, true, 1).Symbol(96), RUNLINE_ERR_CORRUPT},
      {"a shift from left of the sign", Bits().Op(3, true, -1).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"a shift by nothing", Bits().Op(3, true, 0).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"a move by seven rows", Bits().Op(4, true, 7).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"a move by seven rows up", Bits().Op(4, true, -7).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"a move by nothing", Bits().Op(4, true, 0).Symbol(1), RUNLINE_ERR_CORRUPT},
      {"a duration not in the table", Bits().Op(5, true, 1), RUNLINE_ERR_CORRUPT},
      {"a duration of its own", Bits().Op(5, true, 0).Put(65535, 16), RUNLINE_FRAME},
      {"a duration cut short", Bits().Op(5, true, 0).Put(1, 8), RUNLINE_ERR_CORRUPT},
      {"a repeat of two literals", Bits(literal).Repeat(2, 48), RUNLINE_FRAME, 2},
      {"a repeat from before the body", Bits(literal).Repeat(2, 49), RUNLINE_ERR_CORRUPT, 2},
      {"a repeat of no operations", Bits(literal).Repeat(0, 48), RUNLINE_ERR_CORRUPT, 2},
      {"a repeat that ends the frame", Bits(literal).Op(6, true, 0).Symbol(2).Symbol(6).Put(16, 5),
       RUNLINE_ERR_CORRUPT, 2},
      {"a repeat with an argument", Bits(literal).Op(6, false, 1).Symbol(2).Symbol(6).Put(16, 5),
       RUNLINE_ERR_CORRUPT, 2},
      {"a distance of 17 bits", Bits(literal).Op(6, false, 0).Symbol(2).Symbol(17).Put(16, 16),
       RUNLINE_ERR_CORRUPT, 2},
      {"a distance of no bits", Bits(literal).Op(6, false, 0).Symbol(2).Symbol(0), RUNLINE_ERR_CORRUPT, 2},
      {"eight deep", chain(8), RUNLINE_FRAME},
      {"a repeat nine deep", chain(9), RUNLINE_ERR_DEPTH},
      {"repeats that never finish a frame", doubling, RUNLINE_ERR_CORRUPT},
  };
  for (const auto& c : cases) ExpectLastResult(V2Show(c.body, c.frames), c.frames, c.result, c.what);
}

TEST_F(Packed, Version2MovesRowsAndRepeatsOperations) {
  Bits b;
  // Frame 1: three full columns, from the left; frame 2: the first moved
  // down 2 rows, the second up 3, the third copied from the second; then
  // both frames' operations again.
  b.Op(2, true, 0).Symbol(3).Symbol(0x7f);
  const std::size_t second = b.size();
  b.Op(4, false, 2)
      .Symbol(1)
      .Op(4, false, -3)
      .Symbol(1)
      .Op(3, false, -1)
      .Symbol(1)
      .Op(5, true, 0)
      .Put(1234, 16);
  b.Repeat(4, static_cast<std::uint32_t>(b.size() - second));
  Bytes data = Of(V2Show(b, 3));
  runline_player p;
  ASSERT_EQ(Open(p, data), RUNLINE_OK);
  std::uint16_t ms = 7;
  ASSERT_EQ(runline_next(&p, &ms), RUNLINE_FRAME);
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(p.frame[2], 0x7f);
  ASSERT_EQ(runline_next(&p, &ms), RUNLINE_FRAME);
  EXPECT_EQ(ms, 1234);
  EXPECT_EQ((std::array<int, 4>{p.frame[0], p.frame[1], p.frame[2], p.frame[3]}),
            (std::array<int, 4>{0x7c, 0x0f, 0x0f, 0}));
  ASSERT_EQ(runline_next(&p, &ms), RUNLINE_FRAME);
  EXPECT_EQ((std::array<int, 3>{p.frame[0], p.frame[1], p.frame[2]}), (std::array<int, 3>{0x70, 0x01, 0x01}));
  EXPECT_EQ(runline_next(&p, &ms), RUNLINE_END);
  EXPECT_EQ(data.outside, 0u);
}

std::uint64_t EnvNumber(const char* name, std::uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v ? std::strtoull(v, nullptr, 10) : otherwise;
}

// Flips bits, overwrites, cuts, inserts and copies stretches of the show.
std::string Mutated(std::string s, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (std::size_t k = 1 + pick(4); k-- > 0 && !s.empty();) {
    // The header is small: hit it often.
    const std::size_t at = pick(3) == 0 ? pick(std::min<std::size_t>(s.size(), 24)) : pick(s.size());
    switch (pick(5)) {
      case 0:
        s[at] = static_cast<char>(s[at] ^ (1 << pick(8)));
        break;
      case 1:
        s[at] = static_cast<char>(rng());
        break;
      case 2:
        s.resize(at);
        break;
      case 3:
        s.insert(at, 1 + pick(8), static_cast<char>(rng()));
        break;
      default: {
        const std::size_t from = pick(s.size()), n = std::min(1 + pick(64), s.size() - std::max(from, at));
        s.replace(at, n, s.substr(from, n));
      }
    }
  }
  return s;
}

TEST_F(Packed, MutatedShowsNeverReadOutsideTheData) {
  std::vector<std::uint64_t> seeds;
  if (const std::uint64_t one = EnvNumber("RUNLINE_PACKED_SEED", 0)) {
    seeds.push_back(one);
  } else {
    for (std::uint64_t seed = 1; seed <= EnvNumber("RUNLINE_PACKED_FUZZ", 10000); ++seed)
      seeds.push_back(seed);
  }
  std::size_t played = 0, refused = 0;
  for (const std::uint64_t seed : seeds) {
    Bytes data = Of(Mutated(seed % 2 ? WholeV2() : WholeV1(), seed));
    runline_player p;
    int r = Open(p, data);
    // A mutation may make the show longer; 20000 frames are enough to look.
    for (int frames = 0; r == RUNLINE_OK && frames < 20000; ++frames) {
      std::uint16_t ms = 0;
      r = runline_next(&p, &ms);
      if (r == RUNLINE_FRAME) r = RUNLINE_OK;
    }
    ASSERT_EQ(data.outside, 0u) << "seed " << seed << " (RUNLINE_PACKED_SEED=" << seed << " replays it)";
    (r < 0 ? refused : played) += 1;
  }
  std::printf("%zu mutated shows: %zu refused, %zu played to their end\n", seeds.size(), refused, played);
}

using Ran = testing::CommandResult;
using testing::Contents;

// runline-export with these arguments, in a shell.
Ran Export(const std::string& args, const std::filesystem::path& dir) {
  const std::filesystem::path err = dir / "stderr.txt";
  Ran r = testing::RunCommand(std::string(RUNLINE_EXPORT_BIN) + " " + args, err);
  std::filesystem::remove(err);
  return r;
}

TEST_F(Packed, ExporterWritesTheBytesRawToAFileOrAPipeAndAsACHeader) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("runline-packed-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string bin = (dir / "show.bin").string(), h = (dir / "show.h").string();
  ASSERT_EQ(Export("--format packed -o " + bin, dir).status, 0);
  EXPECT_EQ(Contents(bin), WholeV2());
  const Ran piped = Export("--format packed -o - | cat", dir);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, WholeV2());
  ASSERT_EQ(Export("--format packed -o " + h, dir).status, 0);
  EXPECT_EQ(Contents(h), PackedCHeader(WholeV2()));
  const Ran presses = Export("--format packed --press-at 0,30000 -o -", dir);
  EXPECT_EQ(presses.out, EncodePacked(RecordTimeline({0, 30000})));

  // Like --format c: a file is needed, and at most a day of changes.
  const std::string out = (dir / "refused.bin").string();
  for (const std::string& args : {std::string("--format packed"), "--format packed --at 5 -o " + out,
                                  "--format packed --press-at 0,100000000 -o " + out}) {
    const Ran r = Export(args, dir);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << args;
    EXPECT_FALSE(fs::exists(out)) << args;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace runline
