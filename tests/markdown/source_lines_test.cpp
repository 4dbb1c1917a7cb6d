// Lines as cmark-gfm counts them, for texts with and without carriage returns (two
// ways through the count).
#include "markdown/source_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vellora::markdown::commonmark::Source;

namespace {

std::vector<std::string> lines_of(const Source& s) {
  std::vector<std::string> out;
  for (int n = 1; n <= s.lines(); ++n) out.emplace_back(s.line(n));
  return out;
}

}  // namespace

TEST(SourceLines, EndAtLineFeedsCarriageReturnsOrBoth) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"one\ntwo", {"one", "two"}},
      {"one\n\nthree\n", {"one", "", "three"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\n\rthree\nfour", {"one", "", "three", "four"}},
      {"one\n\r\n", {"one", ""}},
  };
  for (const auto& c : cases) {
    const Source s(c.text);
    EXPECT_EQ(lines_of(s), c.lines) << c.text;
    // Offsets lead back to each line's first byte.
    for (int n = 1; n <= s.lines(); ++n) {
      if (c.lines[n - 1].empty()) continue;
      EXPECT_EQ(s.offset(n, 1), s.line_start(n)) << c.text << " line " << n;
    }
  }
}
