// Saves under faults: a full disk or no inodes on a real (small tmpfs) file system,
// kills at any moment, files written in place (hard links, another owner, a folder
// that takes no new file), leftovers of killed saves, special files.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "fs_helpers.h"
#include "workspace/file_io.h"
#include "workspace/files.h"

using namespace vellora::workspace;
using vellora::testing::exists_nofollow;
using vellora::testing::names_in;
using vellora::testing::slurp;
using vellora::testing::TempDir;

namespace {

constexpr uid_t kNobody = 65534;

// A tmpfs mounted for one test, unmounted at the end; empty when mounting is refused.
class SmallFs {
 public:
  SmallFs(const TempDir& t, const std::string& options) : path_(t.mkdir("mnt")) {
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (mounted_) ::chmod(path_.c_str(), 0777);
  }
  ~SmallFs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

void write_file(const std::string& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

// Kept copies of `name`'s old text beside it and in the state folder `state`.
std::vector<std::string> kept_copies(const std::string& dir, const std::string& name,
                                     const std::string& state) {
  std::vector<std::string> out;
  for (const auto& n : names_in(dir))
    if (n.starts_with("." + name + ".vellora-kept-")) out.push_back(dir + "/" + n);
  if (std::filesystem::exists(state))
    for (const auto& n : names_in(state))
      if (n.starts_with(name.substr(0, 160) + ".") && n.ends_with(".kept"))
        out.push_back(state + "/" + n);
  return out;
}

// Runs `f` in a child process, as `uid` when given, and answers its exit code (-1
// when the identity cannot be taken).
int in_child(std::optional<uid_t> uid, const std::function<int()>& f) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(200);
    ::_exit(f());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 200) return -1;
  return WEXITSTATUS(status);
}

// Saves `text` to `path` in a child process (as `uid` when given) and kills it
// with SIGKILL after `delay_us`; answers false when the identity cannot be taken.
bool save_and_kill(const std::string& path, const std::string& text, std::optional<uid_t> uid,
                   long delay_us) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(200);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(201);
    (void)save_file(path, text);
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  const bool started = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  struct timespec ts {
    0, delay_us * 1000
  };
  ::nanosleep(&ts, nullptr);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return started;
}

}  // namespace

// No inodes left: the temporary file cannot be made, so the save fails with the
// system's error and the file keeps its text.
TEST(SaveFaults, NoInodesLeavesTheFileAlone) {
  TempDir t;
  SmallFs fs(t, "size=4m,nr_inodes=8");
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string doc = fs / "doc.md";
  write_file(doc, "old text");
  for (int i = 0;; ++i) {
    int fd = ::open((fs / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) break;
    ::close(fd);
  }
  auto r = save_file(doc, "new text");
  EXPECT_EQ(r.ok() ? "saved" : r.error(), "No space left on device (os error 28)");
  EXPECT_EQ(slurp(doc), "old text");
}

// A file written in place on a full disk: the new length is reserved first, so the
// save is refused whole and the old text stays, with no kept copy left behind.
TEST(SaveFaults, FullDiskInPlaceKeepsTheOldText) {
  TempDir t;
  SmallFs fs(t, "size=1m");
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string doc = fs / "doc.md";
  const std::string old(100000, 'o');
  write_file(doc, old);
  ASSERT_EQ(::link(doc.c_str(), (fs / "twin.md").c_str()), 0);
  // Room for a kept copy of the old text, not for twice its length.
  int fd = ::open((fs / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(::fallocate(fd, 0, 0, 1024 * 1024 - 2 * 100000 - 4096 * 4), 0);
  ::close(fd);
  auto r = save_file(doc, std::string(400000, 'n'));
  EXPECT_EQ(r.ok() ? "saved" : r.error(), "No space left on device (os error 28)");
  EXPECT_EQ(slurp(doc), old);
  EXPECT_EQ(names_in(fs.path()), (std::vector<std::string>{"doc.md", "filler", "twin.md"}));
  // A shorter text needs no new space and goes through in place.
  ASSERT_TRUE(save_file(doc, "short").ok());
  EXPECT_EQ(slurp(fs / "twin.md"), "short");
}

// A write that fails part-way in place (the file-size limit stands in for an I/O
// error) puts the old text back.
TEST(SaveFaults, FailedInPlaceWritePutsTheOldTextBack) {
  TempDir t;
  const std::string doc = t.write("doc.md", std::string(3000, 'o'));
  ASSERT_EQ(::link(doc.c_str(), (t / "twin.md").c_str()), 0);
  auto r = vellora::testing::with_file_size_limit(
      8192, [&] { return save_file(doc, std::string(100000, 'n')); });
  EXPECT_EQ(r.ok() ? "saved" : r.error(), "File too large (os error 27)");
  EXPECT_EQ(slurp(doc), std::string(3000, 'o'));
  EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"doc.md", "twin.md"}));
}

// Killed at any moment, a save leaves its document with the old text, the new text,
// or a kept copy of the old text; the next save succeeds and takes every trace away.
TEST(SaveFaults, KilledSavesNeverLoseTheText) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(const TempDir&, const std::string& doc)> setup;  // after the doc is written
    std::optional<uid_t> as;
  };
  const Case cases[] = {
      {"renamed", [](const TempDir&, const std::string&) {}, std::nullopt},
      {"hard link",
       [](const TempDir&, const std::string& doc) {
         ::link(doc.c_str(), (std::filesystem::path(doc).parent_path() / "twin.md").c_str());
       },
       std::nullopt},
      {"another owner",
       [](const TempDir&, const std::string& doc) { ::chown(doc.c_str(), kNobody, kNobody); },
       std::nullopt},
      // As "nobody" in a folder that takes no new file: the copy goes to the state folder.
      {"closed folder",
       [](const TempDir& t, const std::string& doc) {
         ::chown(doc.c_str(), kNobody, kNobody);
         ::chmod(std::filesystem::path(doc).parent_path().c_str(), 0555);
       },
       kNobody},
  };
  std::mt19937 rng(15);
  for (const auto& c : cases) {
    if (!root && std::string(c.name) != "renamed" && std::string(c.name) != "hard link") continue;
    TempDir t;
    ::chmod(t.path().c_str(), 0755);
    const std::string state_home = t.mkdir("state");
    ::chown(state_home.c_str(), kNobody, kNobody);
    ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
    const std::string state = state_home + "/app.vellora";
    const std::string dir = t.mkdir("docs");
    ::chmod(dir.c_str(), 0777);
    const std::string doc = dir + "/doc.md";
    int outcomes[3] = {0, 0, 0};  // old, new, kept copy
    long save_us = 0;             // how long one whole save takes here: kills land anywhere in it
    for (int round = 0; round < 30; ++round) {
      ::chmod(dir.c_str(), 0777);
      const std::string old_text =
          std::string(256 << 10, static_cast<char>('a' + round % 13)) + std::to_string(round);
      const std::string new_text = std::string(1 << 20, static_cast<char>('N' + round % 7)) + "new";
      if (!exists_nofollow(doc) || slurp(doc) != old_text) {
        ::chmod(doc.c_str(), 0666);
        ASSERT_TRUE(save_file(doc, old_text).ok()) << c.name;
        for (const auto& k : kept_copies(dir, "doc.md", state)) ::unlink(k.c_str());
      }
      ::unlink((dir + "/twin.md").c_str());
      c.setup(t, doc);
      if (round == 0) {
        struct timespec a, b;
        ::clock_gettime(CLOCK_MONOTONIC, &a);
        ASSERT_EQ(in_child(c.as, [&] { return save_file(doc, new_text).ok() ? 0 : 1; }), 0)
            << c.name;
        ::clock_gettime(CLOCK_MONOTONIC, &b);
        save_us = (b.tv_sec - a.tv_sec) * 1000000 + (b.tv_nsec - a.tv_nsec) / 1000;
        ASSERT_TRUE(save_file(doc, old_text).ok());
        for (const auto& k : kept_copies(dir, "doc.md", state)) ::unlink(k.c_str());
      }
      ASSERT_TRUE(
          save_and_kill(doc, new_text, c.as, std::uniform_int_distribution<long>(0, save_us)(rng)))
          << c.name;
      const std::string now = slurp(doc);
      const auto kept = kept_copies(dir, "doc.md", state);
      if (now == old_text) {
        ++outcomes[0];
      } else if (now == new_text) {
        ++outcomes[1];
      } else {
        ASSERT_FALSE(kept.empty()) << c.name << " round " << round << ": the document holds "
                                   << now.size() << " bytes of neither text and no copy was kept";
        bool found = false;
        for (const auto& k : kept) found |= slurp(k) == old_text;
        EXPECT_TRUE(found) << c.name << " round " << round << ": no kept copy holds the old text";
        ++outcomes[2];
      }
      // The next save of the document goes through and leaves nothing of ours behind.
      int rc = in_child(c.as, [&] { return save_file(doc, old_text).ok() ? 0 : 1; });
      ASSERT_EQ(rc, 0) << c.name;
      EXPECT_EQ(slurp(doc), old_text);
      EXPECT_TRUE(kept_copies(dir, "doc.md", state).empty()) << c.name;
      for (const auto& n : names_in(dir))
        EXPECT_FALSE(n.starts_with(".vellora-save-")) << c.name << ": leftover " << n;
    }
    ::chmod(dir.c_str(), 0777);
    ::unsetenv("XDG_STATE_HOME");
    std::printf("%s: %d old, %d new, %d from the kept copy\n", c.name, outcomes[0], outcomes[1],
                outcomes[2]);
  }
}

// Temporary files of killed saves are removed by the next save into their folder;
// one that a living save holds locked stays, and so do kept copies of other files.
TEST(SaveFaults, LeftoverTemporaryFilesAreCleanedUp) {
  TempDir t;
  const std::string doc = t.write("doc.md", "old");
  const std::string dead = t.write(".vellora-save-0123456789abcdef.tmp", "half a save");
  const std::string alive =
      t.write(".vellora-save-fedcba9876543210.tmp", "another instance at work");
  const std::string other_kept = t.write(".other.md.vellora-kept-01234567", "someone's old text");
  const std::string own_kept = t.write(".doc.md.vellora-kept-89abcdef", "old text of doc.md");
  const std::string lookalike = t.write(".vellora-save-notours.tmp", "not ours");
  int held = ::open(alive.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // another open file: another instance's lock
  ASSERT_TRUE(save_file(doc, "new").ok());
  EXPECT_FALSE(exists_nofollow(dead));
  EXPECT_TRUE(exists_nofollow(alive));
  EXPECT_TRUE(exists_nofollow(other_kept)) << "kept copies are only removed by their own document";
  EXPECT_FALSE(exists_nofollow(own_kept)) << "a successful save removes its document's kept copies";
  EXPECT_TRUE(exists_nofollow(lookalike));
  ::close(held);
  ASSERT_TRUE(save_file(t / "second.md", "x").ok());
  EXPECT_FALSE(exists_nofollow(alive));
  EXPECT_EQ(names_in(t.path()),
            (std::vector<std::string>{".other.md.vellora-kept-01234567",
                                      ".vellora-save-notours.tmp", "doc.md", "second.md"}));
}

// A name so long that no kept copy fits beside it: the copy goes to the state folder.
TEST(SaveFaults, LongNameKeepsItsCopyInTheStateFolder) {
  TempDir t;
  const std::string state_home = t.mkdir("state");
  ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  const std::string name = std::string(250, 'l') + ".md";
  const std::string doc = t.write(name, "old");
  ASSERT_EQ(::link(doc.c_str(), (t / "twin.md").c_str()), 0);
  bool copied = false;
  for (int round = 0; round < 40 && !copied; ++round) {
    write_file(doc, std::string(2 << 20, 'o'));
    ASSERT_TRUE(save_and_kill(doc, std::string(4 << 20, 'n'), std::nullopt, 2000 + round * 300));
    copied = !kept_copies(t.path(), name, state_home + "/app.vellora").empty();
  }
  if (copied) {
    struct stat st;
    ASSERT_EQ(::stat((state_home + "/app.vellora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "kept copies are private";
  }
  ASSERT_TRUE(save_file(doc, "new").ok());
  EXPECT_TRUE(kept_copies(t.path(), name, state_home + "/app.vellora").empty());
  EXPECT_EQ(slurp(t / "twin.md"), "new");
  ::unsetenv("XDG_STATE_HOME");
  if (!copied) GTEST_SKIP() << "no kill landed while the copy was kept";
}
