/*
 * Tests the path helpers that split names, stems and extensions, and the wikilink scanner. It also
 * tests the two walks built on them: resolve_wikilink finds a file by exact stem, and
 * get_backlinks lists notes whose wikilinks name a file's stem. The walks skip .git, target and
 * node_modules, survive link cycles, and leave out names that are not UTF-8. The hand scanner is
 * checked on fixed cases and against the PCRE2 reference on random text, so the two must agree
 * match for match.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/path.h"
#include "fs_helpers.h"
#include "wikilink_regex.h"
#include "workspace/links.h"
#include "workspace/note_links.h"
#include "workspace/walk.h"

using vellora::testing::listing;
using vellora::testing::TempDir;

namespace ws = vellora::workspace;

namespace {

// A failed call is counted as a test failure and reads as no match, so callers compare only
// optional paths.
std::optional<std::string> resolve(const std::string& name, const std::string& root) {
  auto r = ws::resolve_wikilink(name, root);
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : std::nullopt;
}

std::vector<std::string> backlink_names(const std::string& file, const std::string& root) {
  auto r = ws::get_backlinks(file, root);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  std::vector<std::string> names;
  if (!r.ok()) return names;
  for (const auto& e : *r) {
    EXPECT_FALSE(e.is_dir);
    // This holds only for notes directly in root, so the callers of this helper place their
    // linking notes there.
    EXPECT_EQ(e.path, root + "/" + e.name);
    names.push_back(e.name);
  }
  // Sorting removes any dependence on the order the walk lists files.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PathNames, FileNamesStemsAndExtensions) {
  using O = std::optional<std::string_view>;
  // A leading dot alone never starts an extension, so ".md" has none, while "..md" has stem "."
  // and extension "md". A trailing dot gives an empty extension, and a trailing "/" or "/." is
  // dropped. Empty, "/", "." and paths ending in ".." have no name at all.
  const struct {
    const char* path;
    O name, stem, ext;
  } cases[] = {
      {"Note.md", "Note.md", "Note", "md"},
      {"dir/a.b.md", "a.b.md", "a.b", "md"},
      {"README", "README", "README", std::nullopt},
      {".hidden", ".hidden", ".hidden", std::nullopt},
      {".md", ".md", ".md", std::nullopt},
      {"..md", "..md", ".", "md"},
      {"foo.", "foo.", "foo", ""},
      {"dir/", "dir", "dir", std::nullopt},
      {"a/b.md/.", "b.md", "b", "md"},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt, std::nullopt},
      {"a/..", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vellora::base::file_name_of(c.path), c.name) << c.path;
    EXPECT_EQ(vellora::base::stem_of(c.path), c.stem) << c.path;
    EXPECT_EQ(vellora::base::extension_of(c.path), c.ext) << c.path;
  }
}

TEST(ResolveWikilink, FirstFileInWalkOrder) {
  TempDir t;
  t.write("Plan.md");
  t.write("a/Plan.txt");
  // Whichever the system lists first wins: the folder is walked where it is met.
  std::string first;
  // Finds which of the two candidates the listing yields first; the expected answer follows that
  // order.
  for (const auto& n : listing(t.path()))
    if (first.empty() && (n == "a" || n == "Plan.md")) first = n;
  EXPECT_EQ(resolve("Plan", t.path()), first == "a" ? t / "a/Plan.txt" : t / "Plan.md");
}

TEST(ResolveWikilink, StemRules) {
  TempDir t;
  t.write("Plan.md");
  t.write("Plan.md.txt");
  t.write("img/Chart.png");
  t.write(".git/Hidden.md");
  t.write("x/target/Built.md");
  t.write("node_modules/Dep.md");
  t.write("\xFF\xFE.md");  // a name that is not UTF-8 is never answered
  // Matching is exact and case-sensitive on the stem, which drops only the last extension. So
  // "Plan.md" finds Plan.md.txt, while "Chart.png" finds nothing, because Chart.png's stem is
  // Chart.
  const struct {
    const char* name;
    std::optional<std::string> found;
  } cases[] = {
      {"plan", std::nullopt},         {"Plan.md", t / "Plan.md.txt"},
      {"Chart", t / "img/Chart.png"}, {"Chart.png", std::nullopt},
      {"Hidden", std::nullopt},       {"Built", std::nullopt},
      {"Dep", std::nullopt},          {"", std::nullopt},
      {"Missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.name, t.path()), c.found) << c.name;
  // A missing root or a root that is a file is still ok, just with no match.
  EXPECT_EQ(resolve("Plan", t / "no-such-folder"), std::nullopt);
  EXPECT_EQ(resolve("Plan", t / "Plan.md"), std::nullopt);  // a root that is a file
}

TEST(Backlinks, NeedleAndExtensionRules) {
  TempDir t;
  const std::string plan = t.write("Plan.md", "see [[Plan]]\n");  // links to itself
  t.write("alias.md", "[[Plan|see the plan]]");
  t.write("spaced.md", "[[ Plan ]]");
  t.write("lower.md", "[[plan]]");
  t.write("code.md", "```\n[[Plan]]\n```\n");
  t.write("Notes.MD", "[[Plan]]");
  t.write("Notes.markdown", "x[[Plan]]x");
  t.write("Notes.txt", "[[Plan]]");
  t.write("Notes.mdx", "[[Plan]]");
  t.write("bad.md", "[[Plan]] \xFF");
  // Only an exact [[Plan]] counts: aliases, padding and other cases miss, but a fenced code block
  // still counts. Only .md, .markdown and .txt, case-sensitive, are read, and the note with bytes
  // that are not UTF-8 is left out.
  EXPECT_EQ(backlink_names(plan, t.path()),
            (std::vector<std::string>{"Notes.markdown", "Notes.txt", "Plan.md", "code.md"}));
  // Only the stem of the path counts: the file need not exist.
  EXPECT_EQ(backlink_names("/elsewhere/Plan.txt", t.path()).size(), 4u);
  EXPECT_TRUE(backlink_names(plan, t / "missing").empty());
}

TEST(Backlinks, PathWithoutStemIsRefused) {
  // The inputs that have no stem in the path-name cases are refused before any walk.
  for (const char* p : {"", "/", ".", "a/.."}) {
    auto r = ws::get_backlinks(p, "/tmp");
    ASSERT_FALSE(r.ok()) << p;
    EXPECT_EQ(r.error(), "Invalid file path");
  }
}

TEST(Backlinks, SkippedFoldersAndCycles) {
  TempDir t;
  t.write("sub/deep/hit.md", "[[Plan]]");
  t.write(".git/x.md", "[[Plan]]");
  t.write("target/x.md", "[[Plan]]");
  t.write("node_modules/x.md", "[[Plan]]");
  // The link leads two levels up to root, a cycle the walk must not follow endlessly.
  t.link("sub/deep/loop", "../..");
  auto r = ws::get_backlinks("Plan.md", t.path());
  ASSERT_TRUE(r.ok());
  // The copies under .git, target and node_modules are skipped, leaving only the deep note.
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].path, t / "sub/deep/hit.md");
  EXPECT_EQ(resolve("hit", t.path()), t / "sub/deep/hit.md");
}

TEST(WikilinkScan, NamesBetweenBrackets) {
  // A name is the shortest text up to the next "]]" on the same line, so "[[x]y]]" yields "x]y". A
  // line feed ends a candidate, so "[[a\n[[b]]" yields only "b", while a carriage return stays in
  // the name.
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"[[a]] and [[b]]", {"a", "b"}},
      {"[[x]y]]", {"x]y"}},
      {"[[]]", {""}},
      {"[[Plan|alias]]", {"Plan|alias"}},
      {"end [[Pl\nan]] start", {}},
      {"[[a\n[[b]]", {"b"}},
      {"[[[a]]]", {"[a"}},
      {"[[a]]]]", {"a"}},
      {"[[ spaced ]]\r\n", {" spaced "}},
      {"[[cr\r]]", {"cr\r"}},
      {"[[open", {}},
      {"[x]] [[y]", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    ws::for_each_wikilink(c.text, [&](std::string_view n) { got.emplace_back(n); });
    EXPECT_EQ(got, c.names) << c.text;
  }
}

TEST(WikilinkScan, SameMatchesAsTheRegularExpression) {
  // A fixed seed keeps the 20000 random texts identical on every run.
  std::mt19937 rng(6);
  // Brackets appear twice to make matches common, and the two high bytes put non-ASCII bytes,
  // sometimes split, into the texts.
  const char alphabet[] = "[[]]ab|\n\r \xC3\xA9";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int len = rng() % 24;
    // Subtracting one leaves the terminating NUL out of the choices.
    for (int k = 0; k < len; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    std::vector<std::string> got;
    ws::for_each_wikilink(text, [&](std::string_view n) { got.emplace_back(n); });
    ASSERT_EQ(got, wikilinks_by_regex(text)) << text;
  }
}

TEST(Backlinks, NamesThatAreNotUtf8AreLeftOut) {
  TempDir t;
  const std::string plan = t.write("Plan.md");
  // Only the second of these names is kept; the first file and the note under the third folder's
  // name are left out.
  t.write("caf\xE9.md", "[[Plan]]");
  t.write("caf\xEF\xBF\xBD.md", "[[Plan]]");
  t.write("dir\xFF/inner.md", "[[Plan]]");
  EXPECT_EQ(backlink_names(plan, t.path()), (std::vector<std::string>{"caf\xEF\xBF\xBD.md"}));
}
