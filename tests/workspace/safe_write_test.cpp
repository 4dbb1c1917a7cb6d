// Saves go through a temporary file and a rename, except where that would change
// the file's identity or rights; a failed save leaves the old content.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "fs_helpers.h"
#include "workspace/file_io.h"
#include "workspace/files.h"

using namespace vellora::workspace;
using vellora::testing::names_in;
using vellora::testing::slurp;
using vellora::testing::TempDir;

namespace {

struct stat stat_of(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

// Every saving command, each writing about `size` bytes to the file `rel` of `dir`.
struct Saver {
  const char* name;
  const char* rel;
  bool (*save)(const std::string& dir, size_t size);
};
const Saver kSavers[] = {
    {"save_file", "doc.md",
     [](const std::string& d, size_t n) {
       return save_file(d + "/doc.md", std::string(n, 'x')).ok();
     }},
    {"save_workspace", ".vellora",
     [](const std::string& d, size_t n) {
       return save_workspace(d + "/.vellora",
                             R"({"name":")" + std::string(n, 'x') + R"(","folders":[]})")
           .ok();
     }},
    {"save_user_settings", "app.vellora/settings.json",
     [](const std::string& d, size_t n) {
       ::setenv("XDG_CONFIG_HOME", d.c_str(), 1);
       return save_user_settings(std::string(n, 'x')).ok();
     }},
    {"save_image_asset", "assets/a.png",
     [](const std::string& d, size_t n) {
       return save_image_asset(d, "a.png", std::string(n / 3 * 4, 'A')).ok();
     }},
};

}  // namespace

TEST(SafeSave, ReplacesTheFileAndKeepsItsBits) {
  TempDir t;
  auto p = t.write("doc.md", "old");
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  const auto before = stat_of(p);
  ASSERT_TRUE(save_file(p, "new content").ok());
  const auto after = stat_of(p);
  EXPECT_EQ(slurp(p), "new content");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino) << "written through a new file";
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"doc.md"});
}

TEST(SafeSave, NewFileGetsTheUsualMode) {
  TempDir t;
  const mode_t old = ::umask(022);
  ASSERT_TRUE(save_file(t / "new.md", "x").ok());
  ::umask(027);
  ASSERT_TRUE(save_file(t / "other.md", "y").ok());
  ::umask(old);
  EXPECT_EQ(stat_of(t / "new.md").st_mode & 07777, 0644u);
  EXPECT_EQ(stat_of(t / "other.md").st_mode & 07777, 0640u);
}

TEST(SafeSave, LinkIsFollowedAndStays) {
  TempDir t;
  auto target = t.write("real/doc.md", "old");
  ::symlink(target.c_str(), (t / "link.md").c_str());
  ASSERT_TRUE(save_file(t / "link.md", "via link").ok());
  struct stat lst;
  ASSERT_EQ(::lstat((t / "link.md").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(slurp(target), "via link");
  EXPECT_EQ(names_in(t / "real"), std::vector<std::string>{"doc.md"});

  // A dangling link: its target is created, as a plain write would.
  ::symlink((t / "real/fresh.md").c_str(), (t / "dangling.md").c_str());
  ASSERT_TRUE(save_file(t / "dangling.md", "made").ok());
  EXPECT_EQ(slurp(t / "real/fresh.md"), "made");
}

TEST(SafeSave, HardLinkedFileIsWrittenInPlace) {
  TempDir t;
  auto a = t.write("a.md", "old");
  ASSERT_EQ(::link(a.c_str(), (t / "b.md").c_str()), 0);
  const auto before = stat_of(a);
  ASSERT_TRUE(save_file(a, "shared").ok());
  EXPECT_EQ(stat_of(a).st_ino, before.st_ino);
  EXPECT_EQ(slurp(t / "b.md"), "shared") << "both names still share the file";
}

// Runs `f` in a child process as the unprivileged user "nobody" and answers its
// exit code, or -1 when privileges cannot be dropped here.
int as_nobody(const std::function<int()>& f) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(200);
    ::_exit(f());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 200) return -1;
  return WEXITSTATUS(status);
}

// A folder that takes no new file, holding a file the user may write: written in place.
TEST(SafeSave, ReadOnlyFolderFallsBackToInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir t;
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  auto p = t.write("ro/doc.md", "old");
  ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((t / "ro").c_str(), 0555), 0);
  // The copy of the old text kept meanwhile goes to the user's state folder.
  const std::string state = t.mkdir("state");
  ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
  const auto before = stat_of(p);
  int rc = as_nobody([&] {
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    return save_file(p, "new").ok() ? 0 : 1;
  });
  if (rc < 0) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(slurp(p), "new");
  EXPECT_EQ(stat_of(p).st_ino, before.st_ino);
  EXPECT_EQ(names_in(t / "ro"), std::vector<std::string>{"doc.md"});
  EXPECT_EQ(names_in(state + "/app.vellora"), std::vector<std::string>{})
      << "removed after the save";
}

// A file the user may not write fails with its own error and keeps its content,
// although the folder would take the temporary file.
TEST(SafeSave, ReadOnlyFileFailsAsInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir t;
  ASSERT_EQ(::chmod(t.path().c_str(), 0777), 0);
  auto p = t.write("doc.md", "old");
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  int rc = as_nobody([&] {
    auto r = save_file(p, "new");
    return !r.ok() && r.error() == "Permission denied (os error 13)" ? 0 : 1;
  });
  if (rc < 0) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(slurp(p), "old");
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"doc.md"});
}

TEST(SafeSave, AnotherOwnersFileIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TempDir t;
  auto p = t.write("theirs.md", "old");
  ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  const auto before = stat_of(p);
  ASSERT_TRUE(save_file(p, "new").ok());
  const auto after = stat_of(p);
  EXPECT_EQ(slurp(p), "new");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 65534u);
}

// A write that fails part-way (the file-size limit stands in for a full disk)
// leaves the old content and no temporary file.
TEST(SafeSave, FailedWriteKeepsOldContent) {
  for (const auto& s : kSavers) {
    TempDir t;
    auto p = t.write(s.rel, "precious old content");
    const auto names_before = names_in(std::filesystem::path(p).parent_path());
    const bool saved =
        vellora::testing::with_file_size_limit(4096, [&] { return s.save(t.path(), 100000); });
    EXPECT_FALSE(saved) << s.name;
    EXPECT_EQ(slurp(p), "precious old content") << s.name;
    EXPECT_EQ(names_in(std::filesystem::path(p).parent_path()), names_before)
        << s.name << ": no temporary file left";
    ASSERT_TRUE(s.save(t.path(), 10)) << s.name;
    EXPECT_NE(slurp(p), "precious old content") << s.name;
  }
}

// The same on a real full file system: a small tmpfs.
TEST(SafeSave, FullDiskKeepsOldContent) {
  TempDir t;
  const std::string mnt = t.mkdir("small");
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string p = mnt + "/doc.md";
  const std::string old(20000, 'o');
  EXPECT_TRUE(save_file(p, old).ok());
  auto r = save_file(p, std::string(200000, 'n'));
  EXPECT_EQ(r.ok() ? "saved" : r.error(), "No space left on device (os error 28)");
  EXPECT_EQ(slurp(p), old);
  EXPECT_EQ(names_in(mnt), std::vector<std::string>{"doc.md"});
  // A save that fits still goes through afterwards.
  EXPECT_TRUE(save_file(p, "small").ok());
  EXPECT_EQ(slurp(p), "small");
  ::umount2(mnt.c_str(), MNT_DETACH);
}

// A file with an access list keeps it: written in place, not replaced.
TEST(SafeSave, AccessListKeepsTheFile) {
  TempDir t;
  auto p = t.write("shared.md", "old");
  // user::rw- user:65534:rw- group::r-- mask::rw- other::r--
  struct __attribute__((packed)) Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  struct __attribute__((packed)) {
    uint32_t version = 2;
    Entry e[5] = {{0x01, 6, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  } acl;
  if (::setxattr(p.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) != 0)
    GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
  const auto before = stat_of(p);
  ASSERT_TRUE(save_file(p, "new").ok());
  EXPECT_EQ(slurp(p), "new");
  EXPECT_EQ(stat_of(p).st_ino, before.st_ino);
  EXPECT_GT(::getxattr(p.c_str(), "system.posix_acl_access", nullptr, 0), 0);
}

TEST(SafeSave, BindMountedFileIsWrittenInPlace) {
  TempDir t;
  auto src = t.write("src.md", "source");
  auto dst = t.write("dst.md", "old");
  if (::mount(src.c_str(), dst.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  auto r = save_file(dst, "through the mount");
  ::umount2(dst.c_str(), MNT_DETACH);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(slurp(src), "through the mount");
  EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"dst.md", "src.md"}));
}
