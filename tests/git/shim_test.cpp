// The exact git invocations: a shim "git" first on PATH logs its working folder, its
// arguments and GIT_LITERAL_PATHSPECS, then hands over to the real git.
#include <sys/stat.h>

#include <regex>

#include "git_fixture.h"

using gitfx::Repo;
using gitfx::TempDir;
using nlohmann::json;

namespace {

// Each test gets a private bin folder whose "git" script sits first on PATH. Every git run the
// code under test makes appends one line to the log, and take_log reads that log and empties it.
class Shim : public ::testing::Test {
 protected:
  // The script logs `pwd -P`, which is the physical folder with symlinks resolved, to match the
  // canonical path that take_log replaces. Each argument is logged in brackets so spaces and
  // leading dashes stay visible. LITERAL= is logged only when GIT_LITERAL_PATHSPECS is non-empty.
  // When SHIM_EMPTY_STASH is set, "stash push" prints git's no-changes message and exits 0 without
  // running git, so no stash entry is made. Otherwise exec hands the same arguments to the real
  // git.
  void SetUp() override {
    gitfx::write_file(
        bin_ / "git",
        "#!/bin/sh\n"
        "{ printf '%s' \"$(pwd -P)\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done\n"
        "  [ -n \"$GIT_LITERAL_PATHSPECS\" ] && printf ' LITERAL=%s' \"$GIT_LITERAL_PATHSPECS\"\n"
        "  printf '\\n'; } >> \"" +
            log_path() +
            "\"\n"
            "if [ -n \"$SHIM_EMPTY_STASH\" ] && [ \"$1 $2\" = 'stash push' ]; then\n"
            "  echo 'No local changes to save'; exit 0; fi\n"
            "exec " +
            gitfx::real_git() + " \"$@\"\n");
    ::chmod((bin_ / "git").c_str(), 0755);
    // Only system folders follow the bin folder, so this script is the git that gets found. The
    // ScopedEnv is held in the fixture for the whole test.
    path_ = std::make_unique<gitfx::ScopedEnv>("PATH", bin_.path() + ":/usr/bin:/bin");
  }
  // The log sits beside the script in the same temporary folder.
  std::string log_path() const { return bin_ / "log"; }
  // The log since the last call, with the repository folder written as "R" and the test's
  // own folder as "CWD".
  std::string take_log(const Repo& repo) {
    // Reading and then truncating means the next call sees only the lines written after this one.
    std::string text = gitfx::read_file(log_path());
    ::truncate(log_path().c_str(), 0);
    // Each pass searches from the start again. This ends because neither replacement text contains
    // the path it replaces.
    auto replace_all = [&](const std::string& from, const std::string& to) {
      for (size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to);
    };
    // The path is made canonical because the script logs the physical working folder.
    replace_all(std::filesystem::canonical(repo.path()).string(), "R");
    // The trailing space limits the match to a working folder logged exactly, followed by its
    // first argument, rather than any longer path that starts with the same text.
    replace_all(std::filesystem::current_path().string() + " ", "CWD ");
    // The number in the stash message, matched as [1-9][0-9]*, differs between runs, so it is
    // folded into one fixed token.
    return std::regex_replace(text, std::regex("vellora-auto-stash-[1-9][0-9]*\\]"),
                              "vellora-auto-stash-SECONDS]");
  }
  // Makes one commit holding a.md and a branch "feature" at that commit. It then drops whatever
  // the setup wrote to the log.
  void base(Repo& r) {
    r.write("a.md", "one\n");
    r.commit_all("init");
    r.git({"branch", "feature"});
    ::truncate(log_path().c_str(), 0);
  }

  TempDir bin_;
  std::unique_ptr<gitfx::ScopedEnv> path_;
};

// The version check, run from the test's own folder, followed by the work-tree check in the
// repository. Most logs below open with these two lines.
const char* kResolve = "CWD [--version]\nR [rev-parse] [--is-inside-work-tree]\n";
// The one run before status and diff that finds the repository's own filter drivers.
const char* kFilterScan = "R [config] [-z] [--show-scope] [--get-regexp] [^filter\\.]\n";

}  // namespace

// With a.md changed, checkout and rebase each wrap their git command in a stash push and pop.
// refs/stash is looked up before and after the push, and the pop follows only once an entry was
// made.
TEST_F(Shim, DirtyCheckoutAndRebase) {
  Repo repo;
  base(repo);
  repo.write("a.md", "mine\n");
  auto r = gitfx::call("git_checkout", {{"repoPath", repo.path()}, {"branch", "feature"}});
  EXPECT_TRUE(r.ok) << r.json;
  const std::string stash_round =
      "R [status] [--porcelain]\n"
      "R [rev-parse] [-q] [--verify] [refs/stash]\n"
      "R [stash] [push] [-u] [-m] [vellora-auto-stash-SECONDS]\n"
      "R [rev-parse] [-q] [--verify] [refs/stash]\n";
  // The "--" after the branch name keeps git from reading the name as a path.
  EXPECT_EQ(take_log(repo),
            kResolve + stash_round + "R [checkout] [feature] [--]\nR [stash] [pop]\n");

  r = gitfx::call("git_rebase", {{"repoPath", repo.path()}, {"ontoBranch", "main"}});
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(take_log(repo), kResolve + stash_round + "R [rebase] [main]\nR [stash] [pop]\n");

  // Stashing the edit leaves a clean tree. The porcelain status then shows nothing, so no stash
  // lookups or push appear before the checkout.
  repo.git({"stash"});
  ::truncate(log_path().c_str(), 0);
  r = gitfx::call("git_checkout",
                  {{"repoPath", repo.path()}, {"branch", "main"}, {"autoStash", nullptr}});
  EXPECT_EQ(take_log(repo),
            kResolve + std::string("R [status] [--porcelain]\nR [checkout] [main] [--]\n"));
}

// Both keys are passed so each command finds its own option-like name. The answer prefix is
// exactly 25 characters: "err " (4) + "Invalid " (8) + "branch " (7) + "name: " (6). The log must
// hold only the resolve lines, so the refusal happens before any status or stash.
TEST_F(Shim, OptionLikeBranchIsRefusedBeforeAnyStash) {
  Repo repo;
  base(repo);
  repo.write("a.md", "mine\n");
  for (const char* command : {"git_checkout", "git_rebase"}) {
    json args = {{"repoPath", repo.path()}, {"branch", "--orphan=x"}, {"ontoBranch", "--onto=x"}};
    EXPECT_EQ(gitfx::answer(gitfx::call(command, args)).substr(0, 25), "err Invalid branch name: ");
    EXPECT_EQ(take_log(repo), kResolve);
  }
}

// A user stash already exists, so refs/stash resolves both before and after the push. The shim's
// push makes no entry, so the two lookups return the same entry and no pop may run. If one did, it
// would pop the user's stash onto the edit.
TEST_F(Shim, StashPushThatMakesNoEntryPopsNothing) {
  Repo repo;
  base(repo);
  repo.write("a.md", "user work\n");
  repo.git({"stash", "push", "-m", "user work"});
  repo.write("a.md", "mine\n");
  gitfx::ScopedEnv empty("SHIM_EMPTY_STASH", "1");
  EXPECT_EQ(gitfx::answer(
                gitfx::call("git_checkout", {{"repoPath", repo.path()}, {"branch", "feature"}})),
            R"(ok {"providerUsed":"system","autoStashApplied":false,"autoStashPopError":null})");
  auto log = take_log(repo);
  EXPECT_EQ(log.find("[pop]"), std::string::npos) << log;
  EXPECT_EQ(repo.stash_list(), "On main: user work\n");
  EXPECT_EQ(repo.read("a.md"), "mine\n");
}

TEST_F(Shim, StatusBranchesCommitHistoryDiff) {
  Repo repo;
  base(repo);
  gitfx::call("git_status", {{"repoPath", repo.path()}});
  EXPECT_EQ(take_log(repo), kResolve + std::string(kFilterScan) +
                                "R [status] [--porcelain=1] [-b] [--ignore-submodules=dirty]\n");

  gitfx::call("git_branch_list", {{"repoPath", repo.path()}});
  EXPECT_EQ(
      take_log(repo),
      kResolve +
          std::string(
              "R [rev-parse] [--abbrev-ref] [HEAD]\nR [branch] [--format=%(refname:short)]\n"));

  // "b c.md" holds a space and "-n" looks like an option. The log must show both after "--" with
  // GIT_LITERAL_PATHSPECS=1. The message "-m two" must arrive whole as the value after -m.
  repo.write("b c.md", "x\n");
  repo.write("-n", "x\n");
  auto r = gitfx::call(
      "git_commit",
      {{"repoPath", repo.path()}, {"message", "-m two"}, {"selectedPaths", {"b c.md", "-n"}}});
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(
      take_log(repo),
      kResolve + std::string("R [add] [--] [b c.md] [-n] LITERAL=1\nR [commit] [-m] [-m two]\n"));

  // A limit of 0 is passed as "-0", not dropped. With the builtin provider, no resolve lines
  // precede the log command.
  for (auto [limit, arg] : {std::pair{20, "-20"}, std::pair{0, "-0"}}) {
    gitfx::call("git_commit_history",
                {{"repoPath", repo.path()}, {"limit", limit}, {"provider", "builtin"}});
    EXPECT_EQ(take_log(repo), std::string("R [log] [--no-show-signature] [") + arg +
                                  "] [--pretty=format:%H|%an|%ad|%s] [--date=short]\n");
  }
  // This diff log opens with the filter scan alone, without resolve lines. The path "-n" follows
  // "--".
  gitfx::call("git_file_diff", {{"repoPath", repo.path()}, {"filePath", "-n"}});
  EXPECT_EQ(take_log(repo),
            kFilterScan + std::string("R [diff] [--no-color] [--no-ext-diff] [--no-textconv] "
                                      "[--ignore-submodules=dirty] [--] [-n]\n"));

  // An unknown provider is rejected before any process starts, so the log stays empty.
  gitfx::call("git_status", {{"repoPath", repo.path()}, {"provider", "nope"}});
  gitfx::call("git_file_diff",
              {{"repoPath", repo.path()}, {"filePath", "a.md"}, {"provider", "nope"}});
  EXPECT_EQ(take_log(repo), "") << "an invalid provider starts nothing";
}
