#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/utf8.h>

#include <random>

#include "base/unicode.h"
#include "base/utf8.h"
#include "fs_helpers.h"
#include "workspace/links.h"

using vellora::testing::TempDir;

using vellora::workspace::search_workspace;
using vellora::workspace::SearchResult;

namespace {

std::vector<SearchResult> search(const std::vector<std::string>& paths, const std::string& q) {
  auto r = search_workspace(paths, q);
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : std::vector<SearchResult>{};
}

std::vector<std::string> hit_names(const std::vector<SearchResult>& hits) {
  std::vector<std::string> names;
  for (const auto& h : hits) names.push_back(h.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string lines(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text + "\n";
  return out;
}

}  // namespace

TEST(Search, WhichFilesAFolderSearches) {
  TempDir t;
  for (const char* name :
       {"NOTES.MD", "a.Markdown", "b.txt", "c.md", "a.mdx", "readme", "x.md.bak"})
    t.write(name, "needle\n");
  t.write("sub/deep/d.md", "needle\n");
  EXPECT_EQ(hit_names(search({t.path()}, "needle")),
            (std::vector<std::string>{"NOTES.MD", "a.Markdown", "b.txt", "c.md", "d.md"}));
  // A file named directly is searched whatever its name; its path is kept as given.
  const auto direct = search({t / "readme", t / "a.mdx"}, "needle");
  ASSERT_EQ(direct.size(), 2u);
  EXPECT_EQ(direct[0].path, t / "readme");
  EXPECT_EQ(direct[0].name, "readme");
  EXPECT_EQ(direct[1].name, "a.mdx");
}

TEST(Search, SkipsOnlyTheThreeFolderNamesExactly) {
  TempDir t;
  for (const char* dir :
       {".git", "target", "node_modules", ".Git", "Target", "Node_modules", "targets"})
    t.write(std::string(dir) + "/" + dir + ".md", "needle\n");
  EXPECT_EQ(hit_names(search({t.path()}, "needle")),
            (std::vector<std::string>{".Git.md", "Node_modules.md", "Target.md", "targets.md"}));
  // A path whose folder sits inside a skipped name is still searched when named.
  EXPECT_EQ(search({t / ".git"}, "needle").size(), 1u);
}

TEST(Search, HitsPathsLinesAndCase) {
  TempDir t;
  const std::string file =
      t.write("notes/a.md", "intro\nThe agenda\r\nAGENDA today\nnothing\nAgenda\n");
  const auto hits = search({t.path() + "/"}, "Agenda");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].path, file);  // the folder's text, no doubled "/"
  EXPECT_EQ(hits[0].name, "a.md");
  const std::pair<uint64_t, std::string> expected[] = {
      {2, "The agenda"}, {3, "AGENDA today"}, {5, "Agenda"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hits[i].line, expected[i].first);
    EXPECT_EQ(hits[i].snippet, expected[i].second);  // own case, no carriage return
  }
}

TEST(Search, UnicodeCaseAndSnippets) {
  TempDir t;
  const std::string long150(150, 'x');
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "\xC3\xA9";  // é, two bytes each
    return s;
  }();
  t.write("u.md",
          "\xC3\x89T\xC3\x89 en \xC3\x89TAPE\n"  // ÉTÉ en ÉTAPE
          "\xE3\x80\x80 padded \xC2\xA0\t\n"     // ideographic space ... no-break space
          "\xC4\xB0stanbul\n"                    // İstanbul
          "x" +
              long150 + "\n" + std::string(99, 'y') + "x\n" + accents + "x\n");
  struct Case {
    const char* query;
    std::vector<std::pair<uint64_t, std::string>> hits;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9", {{1, "\xC3\x89T\xC3\x89 en \xC3\x89TAPE"}}},
      {"PADDED", {{2, "padded"}}},
      // "İ" lower-cases to "i" and a combining dot.
      {"i\xCC\x87stan", {{3, "\xC4\xB0stanbul"}}},
      {"xx", {{4, "x" + long150.substr(0, 99) + "..."}}},
      {"yx", {{5, std::string(99, 'y') + "x"}}},             // exactly 100: not cut
      {"\xC3\xA9x", {{6, accents.substr(0, 200) + "..."}}},  // counted in characters
  };
  for (const auto& c : cases) {
    const auto hits = search({t.path()}, c.query);
    ASSERT_EQ(hits.size(), c.hits.size()) << c.query;
    for (size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].line, c.hits[i].first) << c.query;
      EXPECT_EQ(hits[i].snippet, c.hits[i].second) << c.query;
    }
  }
  EXPECT_EQ(search({t.path()}, "xx")[0].snippet.size(), 103u);
}

TEST(Search, LineSplitting) {
  TempDir t;
  const struct {
    std::string text;
    std::string query;
    std::vector<uint64_t> lines;
  } cases[] = {
      {"a\nb\nc", "", {1, 2, 3}},  // empty query: every line
      {"a\nb\n", "", {1, 2}},      // no piece after the last line feed
      {"", "", {}},
      {"\n\n", "", {1, 2}},
      {"ab\r\nab\r\r\n", "b\r", {2}},  // only one carriage return is dropped
      {"ab\ncd\n", "b\nc", {}},        // a match never spans lines
      {"lone\r", "e\r", {1}},          // a last line without line feed keeps its \r
      {"aaa\naaa\n", "aa", {1, 2}},    // one hit per line
  };
  for (const auto& c : cases) {
    const std::string p = t.write("f.txt", c.text);
    std::vector<uint64_t> got;
    for (const auto& h : search({p}, c.query)) got.push_back(h.line);
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

TEST(Search, ElevenHitsPerFileAndHundredInAll) {
  TempDir t;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += i % 2 == 0 ? "match\n" : "other\n";
  const auto hits = search({t.write("thirty.md", text)}, "MATCH");
  ASSERT_EQ(hits.size(), 11u);
  EXPECT_EQ(hits.front().line, 2u);
  EXPECT_EQ(hits.back().line, 22u);

  // Nine files give 99 hits; the tenth still adds its 11 and the answer is cut to 100.
  std::vector<std::string> paths;
  for (int i = 0; i < 9; ++i)
    paths.push_back(t.write("f" + std::to_string(i) + ".md", lines(11, "hit")));
  paths.push_back(t.write("last.md", lines(20, "hit")));
  paths.push_back(t.write("after.md", lines(5, "hit")));
  const auto all = search(paths, "hit");
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all.back().name, "last.md");
  EXPECT_EQ(all.back().line, 1u);
}

TEST(Search, ScannedFileLimitIsTestedOnEnteringAFolder) {
  TempDir t;
  for (int i = 0; i < 999; ++i) t.write("a/n" + std::to_string(i) + ".md", "nothing\n");
  for (int i = 0; i < 3; ++i) t.write("b/hit" + std::to_string(i) + ".md", "needle\n");
  t.write("c/late.md", "needle\n");
  const std::string direct = t.write("direct.md", "needle\n");
  // "b" is entered with 999 files scanned, so all its files are searched; "c" is
  // entered after 1002 and skipped; a file named directly is searched regardless.
  const auto hits = search({t / "a", t / "b", t / "c", direct}, "needle");
  EXPECT_EQ(hit_names(hits),
            (std::vector<std::string>{"direct.md", "hit0.md", "hit1.md", "hit2.md"}));
}

TEST(Search, UnreadableAndMissingPathsAddNothing) {
  TempDir t;
  t.write("bad.md", "needle \xFF\xFE\n");
  t.write("good.md", "needle\n");
  ::mkfifo((t / "pipe.md").c_str(), 0600);  // would block a plain read forever
  t.mkdir("closed");
  t.write("closed/inside.md", "needle\n");
  ::chmod((t / "closed").c_str(), 0);
  const auto hits = search({t.path(), t / "missing.md", t / "nope/", ""}, "needle");
  ::chmod((t / "closed").c_str(), 0700);
  const bool root = ::geteuid() == 0;  // root reads any folder
  EXPECT_EQ(hit_names(hits), root ? (std::vector<std::string>{"good.md", "inside.md"})
                                  : (std::vector<std::string>{"good.md"}));
}

TEST(Search, FolderLinksAreFollowedButACycleIsNotEndless) {
  TempDir t;
  t.write("a/note.md", "needle\n");
  t.link("a/up", "..");   // back to the root: an ancestor
  t.link("a/self", ".");  // the folder itself
  t.link("b", "a");       // a sibling: the same folder, searched under the path met first
  const auto hits = search({t.path()}, "needle");
  std::vector<std::string> paths;
  for (const auto& h : hits) paths.push_back(h.path);
  const auto names = vellora::testing::listing(t.path());
  const std::string first =
      std::find(names.begin(), names.end(), "a") < std::find(names.begin(), names.end(), "b") ? "a"
                                                                                              : "b";
  EXPECT_EQ(paths, (std::vector<std::string>{t / (first + "/note.md")}));
}

// The search as its rules read, line by line, as the reference for the real one.
namespace {
std::vector<std::pair<uint64_t, std::string>> search_by_lines(const std::string& text,
                                                              const std::string& query) {
  std::vector<std::pair<uint64_t, std::string>> hits;
  if (!vellora::base::is_valid_utf8(text)) return hits;
  const std::string q = vellora::base::to_lower(query);
  size_t start = 0;
  uint64_t n = 0;
  while (start < text.size() && hits.size() < 11) {
    size_t end = text.find('\n', start);
    const bool lf = end != std::string::npos;
    if (!lf) end = text.size();
    std::string line = text.substr(start, end - start);
    if (lf && !line.empty() && line.back() == '\r') line.pop_back();
    ++n;
    if (vellora::base::to_lower(line).find(q) != std::string::npos) {
      std::string snip(vellora::base::trim_white_space(line));
      if (vellora::base::count_scalars(snip) > 100)
        snip = std::string(vellora::base::first_scalars(snip, 100)) + "...";
      hits.emplace_back(n, snip);
    }
    start = end + 1;
  }
  return hits;
}
}  // namespace

TEST(Search, SameHitsAsLineByLineOnRandomText) {
  TempDir t;
  std::mt19937 rng(120);
  // Letters whose lower case changes length or turns into ASCII, sigma, breaks.
  const std::vector<std::string> pieces = {"a",
                                           "K",
                                           "k",
                                           "I",
                                           "i",
                                           "\xE2\x84\xAA",
                                           "\xC4\xB0",
                                           "\xCC\x87",
                                           "\xCE\xA3",
                                           "\xCF\x83",
                                           "\xC3\x89",
                                           "\xC3\xA9",
                                           " ",
                                           "\n",
                                           "\r\n",
                                           "\r",
                                           "\xE3\x80\x80",
                                           "\xFF",
                                           std::string(60, 'x')};
  int with_hits = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text, query;
    for (int k = rng() % 40; k > 0; --k) text += pieces[rng() % (pieces.size() - (i % 7 ? 1 : 0))];
    if (rng() % 3 == 0 && text.find('\xFF') != std::string::npos) text.erase(text.find('\xFF'), 1);
    for (int k = 1 + rng() % 3; k > 0; --k) query += pieces[rng() % 12];
    // A new file each time: rewriting one in place makes the file system flush it.
    const std::string path = t.write("r" + std::to_string(i) + ".md", text);
    std::vector<std::pair<uint64_t, std::string>> got;
    for (const auto& h : search({path}, query)) got.emplace_back(h.line, h.snippet);
    const auto want = search_by_lines(text, query);
    with_hits += !want.empty();
    ASSERT_EQ(got, want) << "text: " << text << "\nquery: " << query;
  }
  EXPECT_GT(with_hits, 300);
}

TEST(Search, OnlyTwoCharactersLowerCaseToAscii) {
  // The search rules files out by their ASCII; this is what that rests on.
  std::vector<UChar32> found;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    char buf[4];
    int32_t len = 0;
    U8_APPEND_UNSAFE(buf, len, c);
    const std::string lower = vellora::base::to_lower(std::string_view(buf, len));
    for (unsigned char b : lower)
      if (b < 0x80) {
        found.push_back(c);
        break;
      }
  }
  EXPECT_EQ(found, (std::vector<UChar32>{0x130, 0x212A}));
}

// A name that is not UTF-8 could only be answered as another file's name.
TEST(Search, NamesThatAreNotUtf8AreLeftOut) {
  TempDir t;
  t.write("caf\xE9.md", "needle\n");
  t.write("caf\xEF\xBF\xBD.md", "needle\n");
  t.write("dir\xFF/inner.md", "needle\n");
  const auto hits = search({t.path()}, "needle");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path, t / "caf\xEF\xBF\xBD.md");
}
