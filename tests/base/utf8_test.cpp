/*
 * Checks UTF-8 validation and lossy conversion, where each maximal invalid subpart becomes one
 * replacement character. Also covers the file-system helpers: the OS error text, the existence
 * check and join_path.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/path.h"

using vellora::base::is_valid_utf8;
using vellora::base::to_utf8_lossy;

TEST(Utf8, ValidationAndLossyConversion) {
  const struct {
    std::string in;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"caf\xC3\xA9", true, "caf\xC3\xA9"},
      {std::string("nul\0inside", 10), true, std::string("nul\0inside", 10)},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFFz", false, "a\xEF\xBF\xBDz"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", false, "\xEF\xBF\xBD"},  // truncated: one maximal subpart
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
  };
  // Each invalid case must fail validation and give exactly the replacement sequence listed. Valid
  // text must pass through unchanged, an embedded NUL included.
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(to_utf8_lossy(c.in), c.lossy) << c.in;
  }
}

TEST(FsErrors, OsErrorTextAndExistence) {
  // The message is the system's text for the errno, followed by the code in parentheses.
  EXPECT_EQ(vellora::base::os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(vellora::base::os_error_text(13), "Permission denied (os error 13)");
  EXPECT_TRUE(vellora::base::path_exists("/"));
  EXPECT_FALSE(vellora::base::path_exists("/definitely/not/here"));
  // A path with an embedded NUL counts as absent instead of being cut short at the NUL.
  EXPECT_FALSE(vellora::base::path_exists(std::string("/\0etc", 5)));
}

TEST(FsErrors, JoinPath) {
  // A single separator goes between the parts whether or not the base already ends in one.
  EXPECT_EQ(vellora::base::join_path("/a", "b.md"), "/a/b.md");
  EXPECT_EQ(vellora::base::join_path("/a/", "b.md"), "/a/b.md");
  EXPECT_EQ(vellora::base::join_path("/", "b.md"), "/b.md");
}

// Puts an invalid byte, then a valid two-byte sequence, at every offset from 0 to 21 within a run
// of ASCII, so the check must hold at each offset.
TEST(Utf8, InvalidBytesAfterLongAsciiRuns) {
  const std::string run(21, 'a');
  for (size_t at = 0; at <= run.size(); ++at) {
    std::string s = run;
    s.insert(at, "\xFF");
    EXPECT_FALSE(is_valid_utf8(s)) << at;
    s = run;
    s.insert(at, "\xC3\xA9");
    EXPECT_TRUE(is_valid_utf8(s)) << at;
    // A prefix ending after the first byte of the pair leaves a truncated sequence, which must be
    // rejected.
    EXPECT_FALSE(is_valid_utf8(s.substr(0, at + 1))) << at;  // cut inside the sequence
  }
}
