/*
 * Tests read_dir, which lists one folder's entries as FileEntry values. Folders come first, then
 * files, each group in byte order. Files are kept only with .md, .markdown or .txt in lowercase,
 * while folders are all kept, hidden ones included. A link to a folder is left out, but a link
 * with a note name is kept as a file. Each path is the argument text joined to the name, and names
 * that are not UTF-8 are dropped.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fs_helpers.h"
#include "workspace/files.h"

using vellora::testing::TempDir;
using vellora::workspace::FileEntry;
using vellora::workspace::read_dir;

namespace {

// "name/" for a folder, "name" for a file.
std::vector<std::string> shown(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  // A trailing "/" marks a folder, so one list checks both the names and their kinds.
  for (const auto& e : entries) out.push_back(e.name + (e.is_dir ? "/" : ""));
  return out;
}

}  // namespace

TEST(ReadDir, FiltersAndOrdersLikeTheTree) {
  TempDir t;
  for (const char* f : {"a.md", "B.md", "ab.txt", "a.markdown", "README.MD", "a.TXT", "pic.png",
                        "doc.pdf", ".md", ".hidden.md", "notes.md.bak"})
    t.write(f, "x");
  for (const char* d : {"Zeta", "docs2", "docs", "notes.md", ".git", "node_modules"}) t.mkdir(d);
  ::symlink((t / "docs").c_str(), (t / "archive").c_str());  // a link to a folder: no folder
  ::symlink((t / "docs").c_str(), (t / "old.md").c_str());   // listed as a file by its name
  ::symlink((t / "gone").c_str(), (t / "dangling.md").c_str());

  auto r = read_dir(t.path());
  ASSERT_TRUE(r.ok()) << r.error();
  // "README.MD", "a.TXT" and "notes.md.bak" are dropped by extension, while ".git" and
  // "node_modules" are listed. The dangling.md link is listed as a file even though its target is
  // missing.
  EXPECT_EQ(shown(*r),
            (std::vector<std::string>{".git/", "Zeta/", "docs/", "docs2/", "node_modules/",
                                      "notes.md/", ".hidden.md", ".md", "B.md", "a.markdown",
                                      "a.md", "ab.txt", "dangling.md", "old.md"}));
}

TEST(ReadDir, PathsJoinTheArgumentTextUnchanged) {
  TempDir t;
  t.write("a.md", "");
  for (const std::string& arg : {t.path(), t.path() + "/", t.path() + "//."}) {
    auto r = read_dir(arg);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), 1u);
    // The separator is added only when the argument does not already end in "/". For example, the
    // argument "<dir>//." gives the path "<dir>//./a.md".
    const std::string sep = arg.back() == '/' ? "" : "/";
    EXPECT_EQ((*r)[0].path, arg + sep + "a.md");
  }
}

TEST(ReadDir, CaseOnlyDifferencesSortByBytes) {
  TempDir t;
  t.write("readme.md", "");
  t.write("Readme.md", "");
  t.write("\xC3\xA9.md", "");  // é sorts after ASCII
  t.write("z.md", "");
  auto r = read_dir(t.path());
  ASSERT_TRUE(r.ok());
  // Uppercase sorts before lowercase, and multibyte names sort after ASCII, as in a plain byte
  // comparison.
  EXPECT_EQ(shown(*r), (std::vector<std::string>{"Readme.md", "readme.md", "z.md", "\xC3\xA9.md"}));
}

// A name that is not UTF-8 has no text the page could send back for it: its
// replaced form would name another file (or none), so it is left out.
TEST(ReadDir, InvalidUtf8NamesAreLeftOut) {
  TempDir t;
  t.write("bad\xFFname.md", "");
  t.write("caf\xE9.md", "latin-1");
  t.write("caf\xEF\xBF\xBD.md", "utf-8");
  t.mkdir("dir\xFF");
  auto r = read_dir(t.path());
  ASSERT_TRUE(r.ok());
  // Of the two names, only the valid UTF-8 one is kept; the Latin-1 file and the invalid folder
  // name are both dropped.
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].name, "caf\xEF\xBF\xBD.md");
  EXPECT_EQ((*r)[0].path, t.path() + "/caf\xEF\xBF\xBD.md");
}

TEST(ReadDir, EmptyAndImageOnlyFoldersAnswerNothing) {
  TempDir t;
  // An empty folder, or one holding only images and PDFs, answers an empty list, not an error.
  EXPECT_TRUE(read_dir(t.path())->empty());
  t.write("a.png", "");
  t.write("b.pdf", "");
  EXPECT_TRUE(read_dir(t.path())->empty());
}

TEST(ReadDir, Failures) {
  TempDir t;
  t.write("file.md", "x");
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {t / "missing", "No such file or directory (os error 2)"},
      {t / "file.md", "Not a directory (os error 20)"},
      {t / "missing/deeper", "No such file or directory (os error 2)"},
      {t.path() + std::string("\0/x", 3), "path contains a NUL byte"},
  };
  // A missing path, a file and a NUL byte each fail with their own exact text.
  for (const auto& c : cases) {
    auto r = read_dir(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
  }
}
