// Pipes and devices under the names of documents, the workspace file and the
// settings file are refused without waiting; links to folders are never followed
// by delete_path, however the path is spelled.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "fs_helpers.h"
#include "workspace/files.h"

using namespace vellora::workspace;
using vellora::Result;
using vellora::Unit;
using vellora::testing::exists_nofollow;
using vellora::testing::names_in;
using vellora::testing::slurp;
using vellora::testing::TempDir;

namespace {

// A command that waits on a pipe would hang the test: the alarm ends it instead.
class Deadline {
 public:
  Deadline() { ::alarm(20); }
  ~Deadline() { ::alarm(0); }
};

std::string error_of(const Result<std::string>& r) {
  return r.ok() ? "answered: " + *r : r.error();
}
std::string error_of(const Result<Unit>& r) {
  return r.ok() ? "saved" : r.error();
}

}  // namespace

TEST(SpecialFiles, EveryCommandRefusesThemWithoutWaiting) {
  Deadline deadline;
  TempDir t;
  const std::string fifo = t / "x.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((t / "pipe.vellora").c_str(), 0666), 0);
  t.mkdir("config/app.vellora");
  ASSERT_EQ(::mkfifo((t / "config/app.vellora/settings.json").c_str(), 0666), 0);
  ::setenv("XDG_CONFIG_HOME", (t / "config").c_str(), 1);

  for (const std::string& special : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    EXPECT_EQ(error_of(open_file(special)), "Not a regular file") << special;
    EXPECT_EQ(error_of(load_workspace(special)), "Not a regular file") << special;
  }
  EXPECT_EQ(error_of(save_file(fifo, "text")), "Not a regular file");
  EXPECT_EQ(error_of(save_file("/dev/null", "text")), "Not a regular file");
  EXPECT_EQ(error_of(load_workspace(t / "pipe.vellora")), "Not a regular file");
  EXPECT_EQ(error_of(save_workspace(t / "pipe.vellora", R"({"name":"n","folders":[]})")),
            "Not a regular file");
  EXPECT_EQ(error_of(load_user_settings()), "Not a regular file");
  EXPECT_EQ(error_of(save_user_settings("{}")), "Not a regular file");

  // A link to a pipe is the pipe.
  ASSERT_EQ(::symlink(fifo.c_str(), (t / "link.md").c_str()), 0);
  EXPECT_EQ(error_of(open_file(t / "link.md")), "Not a regular file");
  EXPECT_EQ(error_of(save_file(t / "link.md", "text")), "Not a regular file");

  // Snapshots report them as missing; folders keep their own answers.
  auto snaps = file_snapshots({fifo, "/dev/zero", t.path()});
  ASSERT_TRUE(snaps.ok());
  EXPECT_FALSE((*snaps)[0].exists);
  EXPECT_FALSE((*snaps)[0].modifiedMs.has_value());
  EXPECT_FALSE((*snaps)[1].exists);
  EXPECT_TRUE((*snaps)[2].exists);
  EXPECT_EQ(error_of(open_file(t.path())), "Is a directory (os error 21)");
  EXPECT_EQ(error_of(save_file(t.path(), "text")), "Is a directory (os error 21)");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(names_in(t.path()),
            (std::vector<std::string>{"config", "link.md", "pipe.vellora", "x.md"}));
}

TEST(DeletePath, LinkToAFolderIsNeverFollowedHoweverSpelled) {
  for (const char* spelling :
       {"link", "link/", "link/.", "link//", "link/./", "link//.", "link/.//"}) {
    TempDir t;
    t.write("outside/keep.md", "kept");
    t.write("tree/note.md", "n");
    ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "tree/link").c_str()), 0);
    auto r = delete_path(t / ("tree/" + std::string(spelling)));
    EXPECT_TRUE(r.ok()) << spelling << ": " << (r.ok() ? "" : r.error());
    EXPECT_FALSE(exists_nofollow(t / "tree/link")) << spelling << ": the link itself goes";
    EXPECT_EQ(slurp(t / "outside/keep.md"), "kept") << spelling;
    EXPECT_EQ(names_in(t / "tree"), std::vector<std::string>{"note.md"}) << spelling;
  }
  // A real folder spelled the same ways goes whole; "." and ".." are refused.
  for (const char* spelling : {"sub/", "sub/.", "sub//"}) {
    TempDir t;
    t.write("sub/a/b.md", "x");
    EXPECT_TRUE(delete_path(t / spelling).ok()) << spelling;
    EXPECT_FALSE(exists_nofollow(t / "sub")) << spelling;
  }
  TempDir t;
  t.write("sub/a.md", "x");
  for (const char* spelling : {"sub/..", "sub/../", "."}) {
    auto r = delete_path(spelling[0] == '.' ? std::string(spelling) : t / spelling);
    EXPECT_EQ(r.ok() ? "ok" : r.error(), "Invalid argument (os error 22)") << spelling;
  }
  EXPECT_EQ(slurp(t / "sub/a.md"), "x");
}
