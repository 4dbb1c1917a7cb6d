// The readers of git's text output, on the forms git prints.
#include "git/porcelain.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vellora::git;

// The name is taken after "## " and ends at "..." or a space. Detached, empty, unborn and initial
// forms give "HEAD", a repeated "## " is stripped, and leading spaces, including non-ASCII ones,
// are skipped.
TEST(Porcelain, BranchHeaders) {
  const std::pair<const char*, const char*> cases[] = {
      {"## main...origin/main [ahead 1]", "main"},
      {"## main", "main"},
      {"## HEAD (no branch)", "HEAD"},
      {"## ...origin/main", "HEAD"},
      {"## ", "HEAD"},
      {"## ## feature/x", "feature/x"},
      {"## No commits yet on main", "HEAD"},
      {"## Initial commit on main", "HEAD"},
      {"##  \xC2\xA0topic\xE3\x80\x80rest", "topic"},
  };
  for (auto [line, branch] : cases) EXPECT_EQ(branch_from_header(line), branch) << line;
}

TEST(Porcelain, StatusLines) {
  struct Case {
    const char* line;
    std::optional<GitFileStatus> entry;
  };
  // The first column decides staged. Copies and ignored entries give no entry, and backslashes
  // become slashes. A rename keeps the new name, even when an old quoted name holds " -> ". Quoted
  // names are unescaped, with octal bytes joined as UTF-8. The invalid byte \377 becomes U+FFFD,
  // and an unclosed quote is kept literally.
  const Case cases[] = {
      {" M a.md", GitFileStatus{"a.md", "modified", false}},
      {"MM a.md", GitFileStatus{"a.md", "modified", true}},
      {"M  a.md", GitFileStatus{"a.md", "modified", true}},
      {"AM b.md", GitFileStatus{"b.md", "added", true}},
      {"AD b.md", GitFileStatus{"b.md", "deleted", true}},
      {"?? notes/x.md", GitFileStatus{"notes/x.md", "untracked", false}},
      {"UU c.md", GitFileStatus{"c.md", "conflicted", true}},
      {"AA c.md", GitFileStatus{"c.md", "conflicted", true}},
      {"DD c.md", GitFileStatus{"c.md", "deleted", true}},
      {"R  old.md -> new.md", GitFileStatus{"new.md", "renamed", true}},
      {"C  a.md -> b.md", std::nullopt},
      {" T link", GitFileStatus{"link", "modified", false}},
      {"!! ignored.log", std::nullopt},
      {" M dir\\sub\\a.md", GitFileStatus{"dir/sub/a.md", "modified", false}},
      {" M a", GitFileStatus{"a", "modified", false}},
      {" M ", std::nullopt},
      // Quoted names: spaces, escapes, octal bytes of UTF-8, renames from and to quoted names.
      {"?? \"my notes.md\"", GitFileStatus{"my notes.md", "untracked", false}},
      {"?? \"caf\\303\\251.md\"", GitFileStatus{"caf\xC3\xA9.md", "untracked", false}},
      {" M \"say \\\"hi\\\"\\tnow\"", GitFileStatus{"say \"hi\"\tnow", "modified", false}},
      {"R  \"a -> b.md\" -> \"c d.md\"", GitFileStatus{"c d.md", "renamed", true}},
      {"R  plain.md -> \"new name.md\"", GitFileStatus{"new name.md", "renamed", true}},
      {"R  \"old name.md\" -> plain.md", GitFileStatus{"plain.md", "renamed", true}},
      {"?? \"unclosed", GitFileStatus{"\"unclosed", "untracked", false}},
      {"?? \"bad\\377byte\"", GitFileStatus{"bad\xEF\xBF\xBD"
                                            "byte",
                                            "untracked", false}},
  };
  for (const auto& c : cases) {
    auto got = parse_status_line(c.line);
    ASSERT_EQ(got.has_value(), c.entry.has_value()) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->path, c.entry->path) << c.line;
    EXPECT_EQ(got->status, c.entry->status) << c.line;
    EXPECT_EQ(got->staged, c.entry->staged) << c.line;
  }
}

TEST(Porcelain, WholeStatusOutput) {
  // CR line ends are dropped and lines too short to be entries ("xy", "abc") are skipped. The last
  // branch header wins, so the branch is "later".
  auto s =
      parse_status_output("## feature...origin/feature\r\n M a.md\r\n?? b.md\nxy\nabc\n## later\n");
  EXPECT_EQ(s.currentBranch, "later");
  ASSERT_EQ(s.files.size(), 2u);
  EXPECT_EQ(s.files[0].path, "a.md");
  EXPECT_EQ(s.files[1].path, "b.md");
  // Empty output still gives a branch: "HEAD".
  EXPECT_EQ(parse_status_output("").currentBranch, "HEAD");
}

TEST(Porcelain, BranchListLeavesOutPseudoEntries) {
  // Blank lines and the detached and rebasing forms are dropped. Other parenthesised names are
  // kept, and leading spaces are trimmed.
  EXPECT_EQ(
      parse_branch_output(
          "(HEAD detached at 1a2b3c)\n  feature\n\nmain\n(no branch, rebasing main)\n(odd)\n"),
      (std::vector<std::string>{"feature", "main", "(odd)"}));
}

TEST(Porcelain, LogFields) {
  using V = std::vector<std::string>;
  // Splitting at every '|' keeps an empty last field and gives one field when there is no '|'.
  EXPECT_EQ(split_log_fields("a|b|c|d"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(split_log_fields("none"), V{"none"});
  EXPECT_EQ(split_log_fields(""), V{""});
  EXPECT_EQ(split_log_fields("h|a|d|"), (V{"h", "a", "d", ""}));

  // The fourth field ends at the next '|', so "fix | tidy" yields "fix ". Lines with fewer than
  // four fields ("short|line|x") are dropped.
  auto log = parse_log_output(
      "h1|Ann|2024-01-02|fix | tidy\nh2|A|B|2024-01-01|s\nshort|line|x\nh3|a|d|\n");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].message, "fix ");
  EXPECT_EQ(log[1].date, "B");
  EXPECT_EQ(log[1].message, "2024-01-01");
  EXPECT_EQ(log[2].hash, "h3");
  EXPECT_EQ(log[2].message, "");
}
