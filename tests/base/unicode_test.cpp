/*
 * Checks full Unicode lowercasing, including mappings that change the byte length, depend on a
 * letter's place in the word, or turn a symbol into an ASCII letter. Also checks trimming of
 * Unicode white space and counting or cutting text by scalar values rather than bytes.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

using namespace vellora::base;

TEST(Unicode, LowerCaseTrimAndCount) {
  const std::pair<const char*, const char*> lower[] = {
      {"MiXeD 123", "mixed 123"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},  // ÉTÉ
      {"\xC4\xB0", "i\xCC\x87"},                   // İ: i and a combining dot
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
      {"\xE2\x84\xAA", "k"},                                                     // Kelvin sign
  };
  for (const auto& [in, out] : lower) EXPECT_EQ(to_lower(in), out) << in;

  // Multi-byte white space and line ends at both ends are removed, while the inner space stays.
  EXPECT_EQ(trim_white_space(" \t\xE3\x80\x80 a b\xC2\xA0\r\n"), "a b");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B"
                             "a"),
            "\xE2\x80\x8B"
            "a");  // zero-width space is no white space
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(count_scalars("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
  // The count is in scalars, so two scalars here take three bytes.
  EXPECT_EQ(first_scalars("a\xC3\xA9\xF0\x9F\x98\x80", 2), "a\xC3\xA9");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
}
