/*
 * Exercises the workspace file operations open_file, save_file, create_file, create_directory,
 * rename_path and delete_path against a TempDir. Each test checks the answer and what is left on
 * disk afterwards. Errors are compared as exact strings: system failures in the form "<message>
 * (os error N)", and the operations' own texts for taken names, missing paths and NUL bytes. Links
 * are made with symlink and checked with exists_nofollow, which uses lstat, so a dangling link
 * still counts as present. The last test calls the same operations by name through dispatch with
 * JSON arguments.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "fs_helpers.h"
#include "workspace/files.h"

using namespace vellora::workspace;
using vellora::testing::exists_nofollow;
using vellora::testing::names_in;
using vellora::testing::slurp;
using vellora::testing::TempDir;

TEST(OpenFile, ContentAsStored) {
  TempDir t;
  struct Case {
    std::string bytes;
    bool ok;
    std::string expected;  // the text, or the error
  } cases[] = {
      {"", true, ""},
      {"line\r\nnext\n", true, "line\r\nnext\n"},
      {"\xEF\xBB\xBFwith bom", true, "\xEF\xBB\xBFwith bom"},
      {"caf\xE9 latin-1", false, "stream did not contain valid UTF-8"},
      {"\xED\xA0\x80 surrogate", false, "stream did not contain valid UTF-8"},
      {std::string("nul\0inside", 10), true, std::string("nul\0inside", 10)},
  };
  // The same file is rewritten for each case: CRLF, a byte-order mark and an embedded NUL come
  // back unchanged, while Latin-1 bytes and an encoded surrogate are refused as invalid UTF-8.
  for (const auto& c : cases) {
    auto p = t.write("f.md", c.bytes);
    auto r = open_file(p);
    ASSERT_EQ(r.ok(), c.ok) << c.expected;
    EXPECT_EQ(r.ok() ? *r : r.error(), c.expected);
  }
}

TEST(OpenFile, Failures) {
  TempDir t;
  t.mkdir("dir");
  EXPECT_EQ(open_file(t / "missing.md").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(open_file(t / "no/such/dir.md").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(open_file(t / "dir").error(), "Is a directory (os error 21)");
  // A NUL byte is refused with its own message, because the C path string would otherwise end
  // early and name a different file.
  EXPECT_EQ(open_file(t / std::string("a\0b", 3)).error(), "path contains a NUL byte");
}

TEST(SaveFile, WritesExactBytes) {
  TempDir t;
  for (const std::string& content : {std::string("# Title\r\n\ttext\n"), std::string(),
                                     std::string("\xEF\xBB\xBF"
                                                 "bom")}) {
    // The same name is saved three times, last with content; names_in afterwards proves no
    // temporary file is left beside a.md.
    ASSERT_TRUE(save_file(t / "a.md", content).ok());
    EXPECT_EQ(slurp(t / "a.md"), content);
  }
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"a.md"}) << "no temporary file left";
}

TEST(SaveFile, MissingFolderFailsAndCreatesNothing) {
  TempDir t;
  auto r = save_file(t / "nope/a.md", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  // A failed save leaves the temp folder empty: the missing folder is not created.
  EXPECT_TRUE(names_in(t.path()).empty());
}

TEST(SaveFile, FolderAsTargetFailsWithItsError) {
  TempDir t;
  t.mkdir("d.md");
  // A folder at the target gives the system's EISDIR text and stays the only entry.
  EXPECT_EQ(save_file(t / "d.md", "x").error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"d.md"});
}

TEST(CreateFile, CreatesEmptyOnlyWhereNothingIs) {
  TempDir t;
  t.write("here.md", "keep");
  t.mkdir("folder");
  ::symlink((t / "nowhere").c_str(), (t / "dangling.md").c_str());
  struct Case {
    std::string path;
    std::string error;  // "" = ok
  } cases[] = {
      {t / "new.md", ""},
      {t / "here.md", "A file or folder already exists at this path"},
      {t / "folder", "A file or folder already exists at this path"},
      // The test does not see a dangling link; the exclusive create does, and keeps it.
      {t / "dangling.md", "A file or folder already exists at this path"},
      {t / "missing/new.md", "No such file or directory (os error 2)"},
      {t / std::string("x\0.md", 5), "path contains a NUL byte"},
  };
  // create_file succeeds only where lstat finds nothing; a dangling link, an existing file and a
  // folder all count as taken.
  for (const auto& c : cases) {
    auto r = create_file(c.path);
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.path;
  }
  EXPECT_EQ(slurp(t / "new.md"), "");
  EXPECT_EQ(slurp(t / "here.md"), "keep");
  // The dangling link's target was not created through it, and the existing file kept its content.
  EXPECT_FALSE(exists_nofollow(t / "nowhere"));
}

TEST(CreateDirectory, MakesEveryLevel) {
  TempDir t;
  t.write("file.md", "");
  ASSERT_TRUE(create_directory(t / "a/b/c").ok());
  EXPECT_TRUE(std::filesystem::is_directory(t / "a/b/c"));
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {t / "a/b/c", "A file or folder already exists at this path"},
      {t / "file.md", "A file or folder already exists at this path"},
      {t / "file.md/sub", "Not a directory (os error 20)"},
      {t / "file.md/sub/deeper", "Not a directory (os error 20)"},
  };
  // Any path that goes through a file fails with ENOTDIR at every depth, while an existing folder
  // or file gives the operation's own message.
  for (const auto& c : cases) EXPECT_EQ(create_directory(c.path).error(), c.error) << c.path;
}

// A dangling link counts as not existing, and then holds the name mkdir wants: the
// answer is the system's own for a taken name, and the link's target is never made.
TEST(CreateDirectory, DanglingLinkHoldsTheName) {
  TempDir t;
  ASSERT_EQ(::symlink((t / "target").c_str(), (t / "link").c_str()), 0);
  // Deeper paths under the link still answer EEXIST, the error for the link's own name, not ENOENT
  // from below it.
  for (const std::string& path : {t / "link", t / "link/sub", t / "link/sub/deeper"})
    EXPECT_EQ(create_directory(path).error(), "File exists (os error 17)") << path;
  struct stat st;
  // lstat confirms the link is still a link after all three attempts.
  ASSERT_EQ(::lstat((t / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(exists_nofollow(t / "target"));
}

TEST(RenamePath, NeverReplaces) {
  TempDir t;
  t.write("old.md", "old");
  t.write("new.md", "new");
  // An existing destination is refused before anything moves, so both files keep their content.
  EXPECT_EQ(rename_path(t / "old.md", t / "new.md").error(),
            "A file or folder already exists at the destination");
  EXPECT_EQ(slurp(t / "old.md"), "old");
  EXPECT_EQ(slurp(t / "new.md"), "new");

  // A dangling link at the destination is invisible to the test but still not replaced.
  ::symlink((t / "nowhere").c_str(), (t / "link.md").c_str());
  EXPECT_EQ(rename_path(t / "old.md", t / "link.md").error(),
            "A file or folder already exists at the destination");
  EXPECT_EQ(slurp(t / "old.md"), "old");
}

TEST(RenamePath, FilesAndFolders) {
  TempDir t;
  t.write("a.md", "a");
  t.write("dir/inner.md", "i");
  t.mkdir("other");
  ASSERT_TRUE(rename_path(t / "a.md", t / "b.md").ok());
  EXPECT_EQ(slurp(t / "b.md"), "a");
  ASSERT_TRUE(rename_path(t / "b.md", t / "other/b.md").ok());
  // A folder moves with its contents. A missing source and a missing destination folder both give
  // ENOENT.
  ASSERT_TRUE(rename_path(t / "dir", t / "other/dir").ok());
  EXPECT_EQ(slurp(t / "other/dir/inner.md"), "i");
  EXPECT_EQ(rename_path(t / "gone.md", t / "free.md").error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(rename_path(t / "other/b.md", t / "nofolder/b.md").error(),
            "No such file or directory (os error 2)");
}

TEST(DeletePath, FilesTreesAndLinks) {
  TempDir t;
  t.write("tree/a.md", "");
  t.write("tree/sub/deeper/b.md", "");
  t.mkdir("tree/empty");
  t.write("keep/inside.md", "precious");
  ::symlink((t / "keep").c_str(), (t / "tree/sub/link-out").c_str());
  ::symlink((t / "keep/inside.md").c_str(), (t / "tree/file-link.md").c_str());
  ::symlink((t / "keep").c_str(), (t / "keep-link").c_str());
  t.write("single.md", "");

  // The tree holds a link to an outside folder and a link to an outside file. Both are removed as
  // links, so the outside content survives.
  ASSERT_TRUE(delete_path(t / "tree").ok());
  EXPECT_FALSE(exists_nofollow(t / "tree"));
  EXPECT_EQ(slurp(t / "keep/inside.md"), "precious")
      << "links inside the tree are removed, not followed";

  ASSERT_TRUE(delete_path(t / "keep-link").ok());
  EXPECT_FALSE(exists_nofollow(t / "keep-link"));
  EXPECT_EQ(slurp(t / "keep/inside.md"), "precious") << "a link to a folder goes as a link";

  ASSERT_TRUE(delete_path(t / "single.md").ok());
  EXPECT_FALSE(exists_nofollow(t / "single.md"));
}

// A folder inside the tree is swapped for a link to an outside folder while the
// tree is being removed: whatever the removal answers, the outside stays whole.
TEST(DeletePath, SwappedEntryIsNeverFollowed) {
  // The race depends on timing, so it runs 60 rounds, each in a fresh folder with 80 files. This
  // makes the removal take long enough for the swap to land part-way through.
  for (int round = 0; round < 60; ++round) {
    TempDir t;
    t.write("outside/keep.md", "precious");
    for (int i = 0; i < 40; ++i) t.write("tree/a" + std::to_string(i) + ".md", "");
    for (int i = 0; i < 40; ++i) t.write("tree/sub/b" + std::to_string(i) + ".md", "");
    std::atomic<bool> go{false};
    std::thread swapper([&] {
      // The busy-wait on go starts the swapper as close as possible to the delete_path call.
      while (!go) {
      }
      // rename can fail once delete_path has already removed tree/sub, so it is tried up to 200
      // times. On success, a link to outside takes the folder's place.
      for (int k = 0; k < 200; ++k) {
        if (::rename((t / "tree/sub").c_str(), (t / "moved").c_str()) == 0) {
          ::symlink((t / "outside").c_str(), (t / "tree/sub").c_str());
          break;
        }
      }
    });
    go = true;
    (void)delete_path(t / "tree");
    swapper.join();
    ASSERT_EQ(slurp(t / "outside/keep.md"), "precious") << "round " << round;
  }
}

TEST(DeletePath, MissingThingsDoNotExist) {
  TempDir t;
  ::symlink((t / "nowhere").c_str(), (t / "dangling").c_str());
  EXPECT_EQ(delete_path(t / "missing").error(), "Path does not exist");
  EXPECT_EQ(delete_path(t / "dangling").error(), "Path does not exist");
  // A dangling link is reported as not existing and is left in place.
  EXPECT_TRUE(exists_nofollow(t / "dangling"));
}

TEST(DeletePath, NulByteIsRefusedNotCutShort) {
  TempDir t;
  t.write("dir/doc.md", "keep");
  // Cut at the NUL this would name the folder itself.
  auto r = delete_path(t / std::string("dir\0/doc.md", 11));
  EXPECT_EQ(r.error(), "path contains a NUL byte");
  EXPECT_EQ(slurp(t / "dir/doc.md"), "keep");
}

// The cases run in order and each depends on the ones before it. The json field is JSON text:
// "ok", a content string, a read_dir array with name, path and is_dir keys, or the error message
// quoted as a string when ok is false.
TEST(FileCommands, AnswerThroughTheDispatcher) {
  TempDir t;
  using vellora::commands::dispatch;
  // dispatch takes its arguments as JSON text, so each object is serialised here; rename_path uses
  // the keys oldPath and newPath.
  auto args = [](nlohmann::json j) { return j.dump(); };
  struct Case {
    const char* name;
    std::string args;
    bool ok;
    std::string json;
  } cases[] = {
      {"create_directory", args({{"path", t / "d"}}), true, R"("ok")"},
      {"create_file", args({{"path", t / "d/a.md"}}), true, R"("ok")"},
      {"create_file", args({{"path", t / "d/a.md"}}), false,
       R"("A file or folder already exists at this path")"},
      {"save_file", args({{"path", t / "d/a.md"}, {"content", "# é\n"}}), true,
       R"("File saved successfully")"},
      {"open_file", args({{"path", t / "d/a.md"}}), true, R"("# é\n")"},
      {"read_dir", args({{"path", t / "d"}}), true,
       R"([{"name":"a.md","path":")" + t / "d/a.md" + R"(","is_dir":false}])"},
      {"rename_path", args({{"oldPath", t / "d/a.md"}, {"newPath", t / "d/b.md"}}), true,
       R"("ok")"},
      {"delete_path", args({{"path", t / "d"}}), true, R"("ok")"},
      {"delete_path", args({{"path", t / "d"}}), false, R"("Path does not exist")"},
      {"open_file", args({{"path", t / "d/b.md"}}), false,
       R"x("No such file or directory (os error 2)")x"},
  };
  for (const auto& c : cases) {
    auto r = dispatch(c.name, c.args);
    EXPECT_EQ(r.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(r.json, c.json) << c.name << " " << c.args;
  }
}
