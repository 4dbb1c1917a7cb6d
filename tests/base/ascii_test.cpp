// ASCII classes and case: every byte, so no locale and no byte above 127 slips in.
#include "base/ascii.h"

#include <gtest/gtest.h>

using namespace vellora::base;

TEST(Ascii, LowerCaseTouchesOnlyAsciiCapitals) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const char want = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : ch;
    EXPECT_EQ(ascii_lower(ch), want) << c;
  }
  // UTF-8 bytes of capitals outside ASCII stay as they are.
  EXPECT_EQ(ascii_lower("MailTo:\xC3\x89T\xC3\x89"), "mailto:\xC3\x89t\xC3\x89");
}

TEST(Ascii, ClassesCoverExactlyTheirBytes) {
  int letters = 0, digits = 0, punct = 0;
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    letters += is_ascii_letter(ch);
    digits += is_ascii_digit(ch);
    punct += is_ascii_punct(ch);
    EXPECT_EQ(is_ascii_alnum(ch), is_ascii_letter(ch) || is_ascii_digit(ch)) << c;
    EXPECT_FALSE(is_ascii_punct(ch) && is_ascii_alnum(ch)) << c;
  }
  EXPECT_EQ(letters, 52);
  EXPECT_EQ(digits, 10);
  EXPECT_EQ(punct, 32);  // every printable ASCII character that is not a letter, digit or space
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t "));
  EXPECT_FALSE(is_blank(" \n"));
  EXPECT_FALSE(is_blank("\xC2\xA0"));  // a no-break space is no blank in Markdown's sense
}
