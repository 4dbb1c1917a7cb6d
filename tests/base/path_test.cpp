// Path arithmetic on text: the join rules side by side (they differ on purpose), parents,
// the part below a base folder, and the two extension rules.
#include "base/path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vellora::base;

TEST(Path, JoinRules) {
  const struct {
    const char* base;
    const char* rest;
    const char* entry;     // join_path: always one separator
    const char* relative;  // join_relative: an absolute rest stands alone
  } cases[] = {
      {"/a", "b.md", "/a/b.md", "/a/b.md"},    {"/a/", "b.md", "/a/b.md", "/a/b.md"},
      {"/", "b.md", "/b.md", "/b.md"},         {"", "b.md", "/b.md", "b.md"},
      {"/a", "/etc/x", "/a//etc/x", "/etc/x"}, {"a", "", "a/", "a/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_path(c.base, c.rest), c.entry) << c.base << " + " << c.rest;
    EXPECT_EQ(join_relative(c.base, c.rest), c.relative) << c.base << " + " << c.rest;
  }

  using P = std::vector<std::string>;
  EXPECT_EQ(join_path_pieces(P{"/a", "b", "c.md"}), "/a/b/c.md");
  EXPECT_EQ(join_path_pieces(P{"a//b/", "./c", "."}), "a/b/c");
  EXPECT_EQ(join_path_pieces(P{"a", "/x", "../y"}), "/x/../y");
  EXPECT_EQ(join_path_pieces(P{"", "a"}), "a");
  EXPECT_EQ(join_path_pieces(P{"/"}), "/");
  EXPECT_EQ(join_path_pieces(P{}), "");
}

TEST(Path, ParentAndBelow) {
  const std::pair<const char*, std::optional<std::string>> parents[] = {
      {"/a/b", "/a"}, {"/a", "/"}, {"a", ""},           {"./a", "."},       {"/a/b/", "/a"},
      {"a/./b", "a"}, {".", ""},   {"/", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [in, out] : parents) EXPECT_EQ(path_parent(in), out) << in;

  EXPECT_EQ(path_below("/w/notes/a.md", "/w"), "notes/a.md");
  EXPECT_EQ(path_below("/w/notes/", "/w/"), "notes");
  EXPECT_EQ(path_below("/w", "/w"), "");
  EXPECT_EQ(path_below("/wx/a", "/w"), std::nullopt);
  EXPECT_EQ(path_below("w/a", "/w"), std::nullopt);
  EXPECT_EQ(path_below("a/b", ""), "a/b");
}

TEST(Path, FileNameRules) {
  const struct {
    const char* path;
    std::optional<std::string_view> ext;  // extension_of: as written, none for dot-files
    const char* lower;                    // lowercase_extension: "" for none
  } cases[] = {
      {"a.b.MD", "MD", "md"},
      {"/p/pic.PNG", "PNG", "png"},
      {".hidden", std::nullopt, ""},
      {"/p/.hidden", std::nullopt, ""},
      {"README", std::nullopt, ""},
      {"dir.d/file", std::nullopt, ""},
      {"a.", "", ""},
      {"/p/a.png/", "png", ""},  // only the file-name rule skips a trailing separator
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extension_of(c.path), c.ext) << c.path;
    EXPECT_EQ(lowercase_extension(c.path), c.lower) << c.path;
  }
  EXPECT_EQ(file_name_of("/a/b.md/."), "b.md");
  EXPECT_EQ(file_name_of("/a/.."), std::nullopt);
  EXPECT_EQ(stem_of("/a/b.c.md"), "b.c");
}
