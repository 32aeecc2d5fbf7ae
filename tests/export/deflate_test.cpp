// Our deflate against zlib's inflate, an independent decoder: every kind of
// input the PNG writer can hand it comes back byte for byte.
#include "encode/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace runline {
namespace {

std::string Inflated(const std::string& stream, std::size_t size) {
  std::string out(size, '\0');
  uLongf outSize = static_cast<uLongf>(size);
  const int result =
      uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                 reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size()));
  EXPECT_EQ(result, Z_OK);
  out.resize(outSize);
  return out;
}

std::string Random(std::size_t n, unsigned seed, int values) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() % values);
  return s;
}

TEST(Deflate, ZlibInflatesEveryKindOfInputBackToIt) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  // A row repeated far back: matches at distances up to the window's end.
  std::string distantRows;
  for (int i = 0; i < 40; ++i) distantRows += Random(2000, 7, 2) + std::string(i, '\1');
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"every byte value once", allBytes},
      {"noise, nothing to match", Random(100000, 1, 256)},
      {"a long run (maximal matches)", std::string(300000, '\0')},
      {"two values, as a sign's pixels", Random(70000, 3, 2)},
      {"rows repeated far back", distantRows},
      {"the rows of a lit sign", std::string(5000, '\0') + Random(674, 5, 2) + Random(674, 5, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stream = ZlibStream(c.data);
    EXPECT_EQ(Inflated(stream, c.data.size() + 1), c.data);
  }
}

TEST(Deflate, RepeatsCompressAndTheCrcIsPngs) {
  EXPECT_LT(ZlibStream(std::string(300000, '\0')).size(), 400u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("IEND"), 0xAE426082u);  // every PNG's last four bytes
}

}  // namespace
}  // namespace runline
