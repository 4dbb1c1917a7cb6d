// Line splitting as git's output readers and the Markdown passes take lines.
#include "base/lines.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using vellora::base::split_lines;

TEST(Lines, SplitAtLineFeeds) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines("a\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(split_lines("a\r\nb"), (V{"a", "b"}));
  EXPECT_EQ(split_lines("a\n\nb\r"), (V{"a", "", "b\r"}));
  EXPECT_EQ(split_lines(""), V{});
  EXPECT_EQ(split_lines("\n"), V{""});
  // Only the carriage return right before a line feed goes.
  EXPECT_EQ(split_lines("a\r\r\nb\rc"), (V{"a\r", "b\rc"}));
  EXPECT_EQ(split_lines(std::string_view("x\0y\n", 4)), V{std::string_view("x\0y", 3)});
}
