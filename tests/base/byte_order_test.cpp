#include "base/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace runline {
namespace {

std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Each helper at a place in a buffer and appended, with a value wider than
// the 16-bit ones take: they keep its low bytes.
TEST(ByteOrder, EachOrderAndSizeLaysOutTheLowBytes) {
  constexpr std::uint32_t v = 0x12345678;
  struct Case {
    const char* what;
    void (*put)(std::uint8_t*, std::uint32_t);
    void (*append)(std::string&, std::uint32_t);
    std::string expected;
  } const cases[] = {
      {"big 16", PutBig16, AppendBig16, Bytes({0x56, 0x78})},
      {"big 32", PutBig32, AppendBig32, Bytes({0x12, 0x34, 0x56, 0x78})},
      {"little 16", PutLittle16, AppendLittle16, Bytes({0x78, 0x56})},
      {"little 32", PutLittle32, AppendLittle32, Bytes({0x78, 0x56, 0x34, 0x12})},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 6> buffer{};
    c.put(buffer.data() + 1, v);
    EXPECT_EQ(std::string(buffer.begin() + 1, buffer.begin() + 1 + static_cast<long>(c.expected.size())),
              c.expected)
        << c.what;
    EXPECT_EQ(buffer[0], 0) << c.what;
    EXPECT_EQ(buffer[1 + c.expected.size()], 0) << c.what << ": wrote past its bytes";
    std::string out = "x";
    c.append(out, v);
    EXPECT_EQ(out, "x" + c.expected) << c.what;
  }
}

}  // namespace
}  // namespace runline
