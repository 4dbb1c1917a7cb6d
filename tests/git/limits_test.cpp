// Every git run ends: a git that never answers is ended with all it started at the time limit,
// and a FIFO or device that the repository names (in its configuration or its tree) holds no
// command of either provider for good. A submodule's own configuration starts nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "git_fixture.h"

using gitfx::Repo;
using gitfx::TempDir;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The limit these tests set through VELLORA_GIT_TIME_LIMIT_MS. Because it is 1000 ms, every
// expected message below reads "1 second".
constexpr int kLimitMs = 1000;
// The limit, the grace a stopped run has, and room for a loaded machine.
constexpr auto kBound = std::chrono::milliseconds(kLimitMs + 2000 + 4000);

// Writes a /bin/sh script and makes it executable (0755), so it can stand first on PATH as git or
// be named as a filter or diff program.
void write_script(const std::string& path, const std::string& body) {
  gitfx::write_file(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

// Whether the process is gone (or a zombie waiting for its parent), within a few seconds.
bool ends_soon(pid_t pid) {
  // 300 tries of 10 ms give about three seconds.
  for (int i = 0; i < 300; ++i) {
    // The state letter sits two characters after the last ')', because the command name in
    // parentheses may itself hold ')' or spaces. For "1234 (sleep) Z ...", substr(close + 2, 1) is
    // "Z". An empty read means /proc has no entry, so the process is gone.
    std::string stat = gitfx::read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The answer, and whether it came within the bound.
struct Timed {
  std::string answer;
  bool in_time;
};

// Measures the whole call, from start to answer, against kBound (1000 + 2000 + 4000 = 7000 ms).
Timed timed_call(const std::string& name, const json& args) {
  auto start = Clock::now();
  auto answer = gitfx::answer(gitfx::call(name, args));
  return {answer, Clock::now() - start < kBound};
}

class TimeLimit : public ::testing::Test {
 protected:
  // Each test of this fixture runs with the 1 second limit, held in limit_ for the life of the
  // fixture.
  void SetUp() override {
    limit_ =
        std::make_unique<gitfx::ScopedEnv>("VELLORA_GIT_TIME_LIMIT_MS", std::to_string(kLimitMs));
  }
  std::unique_ptr<gitfx::ScopedEnv> limit_;
};

// A git first on PATH that hangs in one subcommand, as `hang` starts it, and is the real git
// for every other one. What it starts writes its process id to `pid_file`.
struct FakeGit {
  TempDir bin;
  std::string pid_file() const { return bin / "pid"; }
  std::unique_ptr<gitfx::ScopedEnv> path;
  // If the first argument matches `subcommand`, the script runs `hang`. Otherwise, or if `hang`
  // falls through, it execs the real git with every argument. PATH puts the fake first, then
  // /usr/bin and /bin.
  FakeGit(const std::string& subcommand, const std::string& hang) {
    write_script(bin / "git", "if [ \"$1\" = '" + subcommand + "' ]; then\n" + hang +
                                  "\nfi\nexec " + gitfx::real_git() + " \"$@\"");
    path = std::make_unique<gitfx::ScopedEnv>("PATH", bin.path() + ":/usr/bin:/bin");
  }
  // Waits up to 100 × 10 ms for the pid file. A missing or empty file makes atoi return 0, which
  // the test's ASSERT_GT catches.
  pid_t started() const {
    for (int i = 0; i < 100 && !fs::exists(pid_file()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<pid_t>(std::atoi(gitfx::read_file(pid_file()).c_str()));
  }
};

TEST_F(TimeLimit, AGitThatNeverAnswersIsEndedWithWhatItStarted) {
  // $$ is the script's own pid, and it stays the pid of sleep after exec. $! is the pid of the
  // last background job, the grandchild.
  const std::string pid = "echo $$ > \"$(dirname \"$0\")/pid\"";
  const std::string grandchild_pid = "echo $! > \"$(dirname \"$0\")/pid\"";
  struct Case {
    const char* name;
    const char* command;
    json args;
    const char* subcommand;
    std::string hang;
    const char* message;
  };
  // The cases vary how the hang survives. In one, exec keeps a single process. In another, a
  // grandchild ignores SIGTERM, so a plain TERM cannot end it. In the diff case, git exits at once
  // but a background sleep keeps the output pipe open, so no end of output arrives. The rev-parse
  // case hangs inside git_status, and the last two cases hang in writes.
  const Case cases[] = {
      {"status sleeps", "git_status", json::object(), "status", pid + "\nexec sleep 1000",
       "err git status took longer than 1 second and was stopped."},
      {"history sleeps in a grandchild that ignores SIGTERM",
       "git_commit_history",
       {{"limit", 5}},
       "log",
       "(trap '' TERM; exec sleep 1000) &\n" + grandchild_pid + "\nwait",
       "err git log took longer than 1 second and was stopped."},
      {"diff ends but its grandchild holds the output open",
       "git_file_diff",
       {{"filePath", "a.md"}},
       "diff",
       "sleep 1000 &\n" + grandchild_pid + "\nexit 0",
       "err git diff took longer than 1 second and was stopped."},
      {"the repository test sleeps", "git_status", json::object(), "rev-parse",
       pid + "\nexec sleep 1000", "err git rev-parse took longer than 1 second and was stopped."},
      {"a commit the user started sleeps",
       "git_commit",
       {{"message", "m"}, {"selectedPaths", {"a.md"}}},
       "commit",
       pid + "\nexec sleep 1000",
       "err git commit took longer than 1 second and was stopped."},
      {"a checkout the user started sleeps",
       "git_checkout",
       {{"branch", "feature"}, {"autoStash", false}},
       "checkout",
       pid + "\nexec sleep 1000",
       "err git checkout took longer than 1 second and was stopped."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh repository with one commit, a "feature" branch for checkout, and an
    // unstaged change to a.md for status, diff and commit.
    Repo r;
    r.write("a.md", "one\n");
    r.commit_all("init");
    r.git({"branch", "feature"});
    r.write("a.md", "two\n");
    // Built after the setup, so the setup's git commands run before PATH names the fake.
    FakeGit fake(c.subcommand, c.hang);
    json args = c.args;
    args["repoPath"] = r.path();
    auto got = timed_call(c.command, args);
    EXPECT_EQ(got.answer, c.message);
    EXPECT_TRUE(got.in_time);
    // The process that the hang started must be gone, not merely the git that the call waited on.
    pid_t started = fake.started();
    ASSERT_GT(started, 0);
    EXPECT_TRUE(ends_soon(started)) << "still running: " << started;
    // A leftover sleep is killed so that it does not outlive the test.
    if (!ends_soon(started)) ::kill(started, SIGKILL);
    // A stopped commit or checkout must not leave the index lock behind.
    EXPECT_FALSE(r.exists(".git/index.lock"));
  }
}

TEST_F(TimeLimit, TheLimitIsLongEnoughForALargeRepository) {
  // The built-in default is at least a minute, a value that is not a number falls back to it, and
  // the message gives whole or fractional seconds (120000 ms is "120", 1500 ms is "1.5"). The
  // message keeps the command text as given.
  EXPECT_GE(vellora::git::kGitTimeLimit, std::chrono::seconds(60));
  {
    gitfx::ScopedEnv unset("VELLORA_GIT_TIME_LIMIT_MS", "not a number");
    EXPECT_EQ(vellora::git::git_time_limit(), vellora::git::kGitTimeLimit);
  }
  EXPECT_EQ(vellora::git::time_limit_message("git status", std::chrono::milliseconds(120'000)),
            "git status took longer than 120 seconds and was stopped.");
  EXPECT_EQ(vellora::git::time_limit_message("Git status", std::chrono::milliseconds(1500)),
            "Git status took longer than 1.5 seconds and was stopped.");
}

// Opens the writing end of each FIFO under `dir`, so that nothing is left blocked on one.
void release_fifos(const std::string& dir) {
  // The error_code overloads let an entry that vanishes end or skip the walk instead of throwing.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_fifo(ec)) {
      // With O_NONBLOCK, the open fails at once if no reader waits. If a reader is blocked on the
      // FIFO, the open succeeds and the close gives it end of file.
      int fd = ::open(it->path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
}

// One way of putting a FIFO or device where git reads. Its name also becomes part of the test
// name.
struct Vector {
  const char* name;
  // Lays the FIFO or device into the repository `r`; `aside` is a folder outside it.
  std::function<void(const Repo& r, const TempDir& aside)> apply;
  // A FIFO is read as an empty file, so every read answers with a result; a device whose
  // read never ends may stop git at the limit.
  bool fifo = true;
};

// Any existing file is removed first, since mkfifo fails on an existing path. ASSERT_EQ in a void
// helper ends only this helper.
void fifo(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// Writes the key into the repository's own configuration through git config.
void config(const Repo& r, const std::string& key, const std::string& value) {
  r.git({"config", key, value});
}

// These cover files that git finds in the tree or under .git, and files that configuration keys
// name outside the repository. Entries ending in false use /dev/ptmx in place of a FIFO.
std::vector<Vector> vectors() {
  return {
      {"a FIFO named .gitignore in a folder of the tree",
       [](const Repo& r, const TempDir&) { fifo(r / "notes/.gitignore"); }},
      {"a FIFO named .gitattributes",
       [](const Repo& r, const TempDir&) { fifo(r / ".gitattributes"); }},
      {"a FIFO named .mailmap", [](const Repo& r, const TempDir&) { fifo(r / ".mailmap"); }},
      {"a FIFO as .git/info/exclude",
       [](const Repo& r, const TempDir&) { fifo(r / ".git/info/exclude"); }},
      {"a FIFO as .git/config", [](const Repo& r, const TempDir&) { fifo(r / ".git/config"); }},
      {"a config include naming a FIFO",
       [](const Repo& r, const TempDir& aside) {
         fifo(aside / "more.cfg");
         config(r, "include.path", aside / "more.cfg");
       }},
      {"a config include naming a device",
       [](const Repo& r, const TempDir&) { config(r, "include.path", "/dev/ptmx"); }, false},
      {"core.attributesFile naming a FIFO",
       [](const Repo& r, const TempDir& aside) {
         fifo(aside / "attributes");
         config(r, "core.attributesFile", aside / "attributes");
       }},
      {"core.attributesFile naming a device",
       [](const Repo& r, const TempDir&) { config(r, "core.attributesFile", "/dev/ptmx"); }, false},
      {"core.excludesFile naming a FIFO",
       [](const Repo& r, const TempDir& aside) {
         fifo(aside / "excludes");
         config(r, "core.excludesFile", aside / "excludes");
       }},
      {"diff.orderFile naming a FIFO",
       [](const Repo& r, const TempDir& aside) {
         fifo(aside / "order");
         config(r, "diff.orderFile", aside / "order");
       }},
      {"mailmap.file naming a FIFO",
       [](const Repo& r, const TempDir& aside) {
         fifo(aside / "mailmap");
         config(r, "mailmap.file", aside / "mailmap");
         // log.mailmap is set so that git log consults the named mailmap.
         config(r, "log.mailmap", "true");
       }},
      {"mailmap.file naming a device",
       [](const Repo& r, const TempDir&) {
         config(r, "mailmap.file", "/dev/ptmx");
         config(r, "log.mailmap", "true");
       },
       false},
  };
}

const std::vector<Vector>& vector_table() {
  // Built once, so INSTANTIATE_TEST_SUITE_P, vector_name and the test all index the same table.
  static const std::vector<Vector> all = vectors();
  return all;
}

// Each parameter is an index into vector_table and a provider name.
class Blocking : public ::testing::TestWithParam<std::tuple<size_t, const char*>> {};

// Each read the page makes answers in bounded time: a result, or an error that says what
// happened. Both providers read a FIFO as an empty file, so they answer with a result.
TEST_P(Blocking, EveryReadAnswers) {
  const auto& v = vector_table()[std::get<0>(GetParam())];
  const std::string provider = std::get<1>(GetParam());
  SCOPED_TRACE(std::string(v.name) + " / " + provider);
  gitfx::ScopedEnv limit("VELLORA_GIT_TIME_LIMIT_MS", std::to_string(kLimitMs));
  Repo r;
  TempDir aside;
  r.write("a.md", "one\n");
  r.write("notes/n.md", "note\n");
  r.commit_all("init");
  r.write("a.md", "two\n");
  r.write("notes/new.md", "new\n");
  // Applied after the commit, so the FIFO is never added to history and lies only in the working
  // tree or configuration.
  v.apply(r, aside);

  const json repo = {{"repoPath", r.path()}, {"provider", provider}};
  // Adds repoPath and provider to a call's own arguments.
  auto with = [&](json more) {
    more.update(repo);
    return more;
  };
  // git_repo_root takes only a file path, not the repository and provider.
  const std::pair<const char*, json> reads[] = {
      {"git_repo_root", {{"filePath", r / "a.md"}}},
      {"git_status", repo},
      {"git_branch_list", repo},
      {"git_commit_history", with({{"limit", 20}})},
      {"git_file_diff", with({{"filePath", "a.md"}})},
  };
  for (const auto& [name, args] : reads) {
    auto got = timed_call(name, args);
    EXPECT_TRUE(got.in_time) << name << " " << got.answer;
    // An answer must be "ok " or "err " with text after it, and any error must be the time limit
    // message.
    EXPECT_TRUE(got.answer.rfind("ok ", 0) == 0 ||
                (got.answer.rfind("err ", 0) == 0 && got.answer.size() > 4))
        << name << " " << got.answer;
    if (got.answer.rfind("err ", 0) == 0) {
      EXPECT_NE(got.answer.find("took longer than 1 second"), std::string::npos)
          << name << " " << got.answer;
    }
    // FIFO vectors read as empty files, and builtin status must answer with a result even for a
    // device.
    if (v.fifo || (provider == "builtin" && std::string(name) == "git_status")) {
      EXPECT_EQ(got.answer.rfind("ok ", 0), 0u) << name << " " << got.answer;
    }
  }
  // Opens each FIFO for writing so that no reader is left blocked after the test.
  release_fifos(r.path());
  release_fifos(aside.path());
}

std::string vector_name(const ::testing::TestParamInfo<Blocking::ParamType>& info) {
  std::string out;
  for (char c : std::string(vector_table()[std::get<0>(info.param)].name))
    out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out + "_" + std::get<1>(info.param);
}

// Every vector runs with both providers: 13 vectors × 2 gives 26 tests.
INSTANTIATE_TEST_SUITE_P(Providers, Blocking,
                         ::testing::Combine(::testing::Range<size_t>(0, vector_table().size()),
                                            ::testing::Values("system", "builtin")),
                         vector_name);

// A submodule whose own configuration (under .git/modules) names a clean filter, an external
// diff, a diff driver and fsmonitor: plain git starts them when it reads into the submodule,
// the app's own reads start none, with either provider.
TEST(Submodule, ItsOwnConfigurationStartsNothing) {
  TempDir tools, source;
  const std::string record = tools / "ran", marker = tools / "marker";
  // The marker appends its arguments to `record` and copies stdin to stdout. As a clean filter it
  // therefore passes content through and leaves a trace.
  write_script(marker, "echo \"$*\" >> '" + record + "'\ncat");
  gitfx::git(source.path(), {"init", "-q"});
  // These attributes, committed in the source, send *.md files in the submodule through the filter
  // and diff driver named evil.
  gitfx::write_file(source / ".gitattributes", "*.md filter=evil diff=evil\n");
  gitfx::write_file(source / "s.md", "s\n");
  gitfx::git(source.path(), {"add", "-A"});
  gitfx::git(source.path(), {"commit", "-q", "-m", "s"});

  Repo r;
  r.write("a.md", "one\n");
  r.commit_all("init");
  // protocol.file.allow=always lets git add a submodule from a local path.
  r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", source.path(), "sub"});
  r.git({"commit", "-q", "-m", "add sub"});
  const std::string sub_config = r / ".git/modules/sub/config";
  ASSERT_TRUE(fs::exists(sub_config));
  // Written into the submodule's own config file under .git/modules, not into the superproject's
  // configuration.
  for (const char* key : {"filter.evil.clean", "filter.evil.process", "diff.external",
                          "diff.evil.command", "diff.evil.textconv", "core.fsmonitor"})
    gitfx::git(r.path(), {"config", "--file", sub_config, key, marker});
  // diff.submodule=diff makes superproject diffs look into the submodule's content.
  config(r, "diff.submodule", "diff");
  r.write("a.md", "two\n");
  // Gives sub/s.md a new time a day back plus an increasing second on each call, so every read
  // sees a changed file and must look at it again.
  auto stir = [&] {
    static int tick = 0;
    fs::last_write_time(r / "sub/s.md", fs::file_time_type::clock::now() - std::chrono::hours(24) +
                                            std::chrono::seconds(++tick));
  };

  stir();
  // Real git, run first, shows that this setup does start the submodule's programs.
  gitfx::run_real_git(r.path(), {"status", "--porcelain"});
  EXPECT_TRUE(fs::exists(record)) << "plain git starts the submodule's programs";
  fs::remove(record);

  for (const std::string provider : {"system", "builtin"}) {
    SCOPED_TRACE(provider);
    const json repo = {{"repoPath", r.path()}, {"provider", provider}};
    auto with = [&](json more) {
      more.update(repo);
      return more;
    };
    const std::pair<const char*, json> reads[] = {
        {"git_status", repo},
        {"git_branch_list", repo},
        {"git_commit_history", with({{"limit", 20}})},
        {"git_file_diff", with({{"filePath", "a.md"}})},
        {"git_file_diff", with({{"filePath", "sub"}})},
    };
    for (const auto& [name, args] : reads) {
      stir();
      auto got = gitfx::answer(gitfx::call(name, args));
      EXPECT_EQ(got.rfind("ok ", 0), 0u) << name << " " << got;
      // Each read must succeed and leave no trace of the marker running.
      EXPECT_FALSE(fs::exists(record)) << name << ": " << gitfx::read_file(record);
      fs::remove(record);
    }
    // Status still reports the superproject's own unstaged change to a.md.
    EXPECT_NE(gitfx::answer(gitfx::call("git_status", repo))
                  .find(R"({"path":"a.md","status":"modified","staged":false})"),
              std::string::npos);
  }
}

}  // namespace
