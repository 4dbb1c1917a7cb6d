// Hex digits and random names: every character's value, round trips, and the
// random source's answers being fresh hex of the asked length.
#include "base/hex.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vellora::base;

// Covers all 256 char values from -128 up, so the answer holds whether char is signed or not.
// Anything that is not a hex digit gives -1.
TEST(Hex, EveryCharacterHasItsValueOrNone) {
  for (int c = -128; c < 128; ++c) {
    const char ch = static_cast<char>(c);
    int expect = -1;
    if (ch >= '0' && ch <= '9') expect = ch - '0';
    if (ch >= 'a' && ch <= 'f') expect = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') expect = ch - 'A' + 10;
    EXPECT_EQ(hex_value(ch), expect) << c;
  }
}

TEST(Hex, TextOfBytesReadsBack) {
  const std::string bytes("\x00\x0f\xf0\xff\x7a", 5);
  const std::string text = hex_text(bytes);
  EXPECT_EQ(text, "000ff0ff7a");
  EXPECT_TRUE(is_lower_hex(text));
  for (const char* other : {"0A", "g0", "0x", " 1"}) EXPECT_FALSE(is_lower_hex(other)) << other;
  std::string back;
  // Rebuilds each byte from two digits, for example "7a" gives 7 * 16 + 10 = 122.
  for (size_t i = 0; i < text.size(); i += 2)
    back += static_cast<char>(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
  EXPECT_EQ(back, bytes);
}

// Each draw of 8 bytes must give 16 lowercase digits, and 100 draws must all differ.
TEST(Hex, RandomNamesAreFreshHexOfTheirLength) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto name = random_hex(8);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 16u);
    EXPECT_TRUE(is_lower_hex(*name));
    seen.insert(*name);
  }
  EXPECT_EQ(seen.size(), 100u);
  // Asking for 100 bytes yields 64 bytes, which is 128 digits.
  EXPECT_EQ(random_hex(100)->size(), 128u);  // capped at 64 bytes
}
