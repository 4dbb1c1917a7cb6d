// Provider parsing and resolution, the runner's outcomes, and the repository root, with the
// real git, without it, and with stand-in programs.
#include <sys/stat.h>

#include "git/provider.h"
#include "git_fixture.h"

using gitfx::Repo;
using gitfx::TempDir;
using nlohmann::json;
using vellora::git::run_git;

namespace {

// A folder holding an executable "git" with the given shell body.
void plant_git(const std::string& dir, const std::string& body) {
  // The shell line lets the script run as a program through /bin/sh, and mode 0755 sets the
  // execute bit it needs to be run at all.
  gitfx::write_file(dir + "/git", "#!/bin/sh\n" + body + "\n");
  ::chmod((dir + "/git").c_str(), 0755);
}

// This is the exact reason text expected in fallbackReason when no git program is found and no
// provider was asked for.
const char* kFallback = "System git is not available, falling back to built-in client.";

}  // namespace

TEST(Provider, Parsing) {
  using vellora::git::GitProvider;
  using vellora::git::parse_git_provider;
  // An absent provider resolves to the system client. Parsing ignores case and surrounding spaces,
  // as " BuiltIn " shows.
  EXPECT_EQ(*parse_git_provider(std::nullopt), GitProvider::System);
  EXPECT_EQ(*parse_git_provider(" BuiltIn "), GitProvider::BuiltIn);
  EXPECT_EQ(*parse_git_provider("\xC2\xA0SYSTEM\xE2\x80\xA8"), GitProvider::System);
  // Each pair is an input and its exact error. The message repeats the input trimmed and
  // lowercased, so "GitHub" gives "github" and blank input leaves nothing after the colon. Inner
  // spaces are kept, so "built in" is not a name.
  const std::pair<const char*, const char*> bad[] = {
      {"", "Unknown Git provider: "},
      {" \t\n", "Unknown Git provider: "},
      {"GitHub", "Unknown Git provider: github"},
      {"\xC3\x89TAT", "Unknown Git provider: \xC3\xA9tat"},
      {"built in", "Unknown Git provider: built in"},
  };
  // The stream insertion puts the failing input into the log next to the mismatch.
  for (auto [in, message] : bad)
    EXPECT_EQ(parse_git_provider(std::string(in)).error(), message) << in;
}

TEST(Provider, CapabilitiesWithGit) {
  // repo is a repository and plain is a folder outside any, as the answers below show.
  Repo repo;
  TempDir plain;
  // With no arguments at all, the system client is active and there is no fallback reason.
  EXPECT_EQ(
      gitfx::answer(gitfx::call("git_capabilities", json::object())),
      R"(ok {"systemGitAvailable":true,"builtInAvailable":true,"activeProvider":"system","fallbackReason":null})");
  // An explicit null provider acts as an absent one.
  EXPECT_EQ(
      gitfx::answer(
          gitfx::call("git_capabilities", {{"provider", nullptr}, {"repoPath", repo.path()}})),
      R"(ok {"systemGitAvailable":true,"builtInAvailable":true,"activeProvider":"system","fallbackReason":null})");
  // Asking for builtin succeeds even in a folder outside a repository, while the default path
  // below reports that folder as outside one.
  EXPECT_EQ(
      gitfx::answer(
          gitfx::call("git_capabilities", {{"provider", " builtin"}, {"repoPath", plain.path()}})),
      R"(ok {"systemGitAvailable":true,"builtInAvailable":true,"activeProvider":"builtin","fallbackReason":null})");
  EXPECT_EQ(gitfx::answer(gitfx::call("git_capabilities", {{"repoPath", plain.path()}})),
            "err Current path is not inside a Git repository.");
  EXPECT_EQ(gitfx::answer(gitfx::call("git_status", {{"repoPath", plain.path()}})),
            "err Current path is not inside a Git repository.");
  // With builtin the failure comes from the library's discovery. Only its prefix is fixed, so
  // rfind at position 0 checks the start.
  auto builtin = gitfx::answer(
      gitfx::call("git_status", {{"repoPath", plain.path()}, {"provider", "builtin"}}));
  EXPECT_EQ(builtin.rfind("err Failed to discover repository: ", 0), 0u) << builtin;
  // An unknown provider is reported before any repository lookup, even for a folder outside one.
  EXPECT_EQ(gitfx::answer(
                gitfx::call("git_status", {{"repoPath", plain.path()}, {"provider", "GitHub"}})),
            "err Unknown Git provider: github");
  // An empty provider string is rejected rather than treated as absent.
  EXPECT_EQ(gitfx::answer(gitfx::call(
                "git_file_diff", {{"repoPath", repo.path()}, {"filePath", "a"}, {"provider", ""}})),
            "err Unknown Git provider: ");
}

TEST(Provider, WithoutSystemGit) {
  Repo repo;
  repo.write("a.md", "a\n");
  TempDir empty_bin;
  // For the life of path, PATH names only an empty folder, so no git program can be found.
  gitfx::ScopedEnv path("PATH", empty_bin.path());

  // Without a provider, capabilities fall back to builtin and give kFallback as the reason.
  EXPECT_EQ(
      gitfx::answer(gitfx::call("git_capabilities", {{"repoPath", repo.path()}})),
      std::string(
          R"(ok {"systemGitAvailable":false,"builtInAvailable":true,"activeProvider":"builtin",)") +
          R"("fallbackReason":")" + kFallback + "\"}");
  // An explicit builtin request is no fallback, so the reason stays null, even without repoPath.
  EXPECT_EQ(
      gitfx::answer(gitfx::call("git_capabilities", {{"provider", "builtin"}})),
      R"(ok {"systemGitAvailable":false,"builtInAvailable":true,"activeProvider":"builtin","fallbackReason":null})");
  // Resolved commands fall back to the library.
  EXPECT_EQ(
      gitfx::answer(gitfx::call("git_status", {{"repoPath", repo.path()}, {"provider", "system"}})),
      R"(ok {"currentBranch":"HEAD","files":[{"path":"a.md","status":"untracked","staged":false}]})");
  // A commit also completes without the program.
  EXPECT_EQ(gitfx::answer(gitfx::call(
                "git_commit",
                {{"repoPath", repo.path()}, {"message", "m"}, {"selectedPaths", {"a.md"}}})),
            "ok null");
  // History and diff always run the program, whatever the provider.
  EXPECT_EQ(
      gitfx::answer(
          gitfx::call("git_commit_history",
                      {{"repoPath", repo.path()}, {"limit", 20}, {"provider", "builtin"}})),
      R"(err Failed to execute git ["log", "--no-show-signature", "-20", "--pretty=format:%H|%an|%ad|%s", "--date=short"]: )"
      "No such file or directory (os error 2)");
  // The path's quote, backslash and newline appear escaped in the argument list of the message, in
  // the form format_arg_list gives.
  EXPECT_EQ(gitfx::answer(gitfx::call("git_file_diff",
                                      {{"repoPath", repo.path()}, {"filePath", "a \"b\"\\\n.md"}})),
            R"(err Failed to execute git ["diff", "--no-color", "--no-ext-diff", "--no-textconv", )"
            R"("--ignore-submodules=dirty", "--", "a \"b\"\\\n.md"]: )"
            "No such file or directory (os error 2)");
}

TEST(Provider, GitPlantedInTheRepositoryNeverRuns) {
  Repo repo;
  TempDir empty_bin;
  // A git script sits in the repository root and in its bin folder, and each touches a marker file
  // if it ever runs.
  plant_git(repo.path(), "touch planted-ran; echo 'git version 9'");
  std::filesystem::create_directories(repo / "bin");
  plant_git(repo / "bin", "touch planted-ran; echo 'git version 9'");
  gitfx::ScopedCwd cwd(repo.path());
  // ".", the empty entry and the relative "bin" all point into the working folder. The last entry
  // is the empty folder.
  gitfx::ScopedEnv path("PATH", ".::bin:" + empty_bin.path());

  // None of those entries is taken, so no program is found.
  EXPECT_FALSE(vellora::git::find_git().has_value());
  auto caps = gitfx::answer(gitfx::call("git_capabilities", {{"repoPath", repo.path()}}));
  EXPECT_EQ(caps.rfind(R"(ok {"systemGitAvailable":false)", 0), 0u) << caps;
  // A diff would run git if one were resolved. The marker check below shows the planted scripts
  // stayed unused.
  gitfx::call("git_file_diff", {{"repoPath", repo.path()}, {"filePath", "a"}});
  EXPECT_FALSE(repo.exists("planted-ran"));
}

TEST(Runner, Outcomes) {
  TempDir bin, work;
  // A relative entry comes before the absolute folder that holds the script.
  gitfx::ScopedEnv path("PATH", "relative:" + bin.path());

  // When standard error is empty, the failure message comes from standard output.
  plant_git(bin.path(), "echo 'only line'; exit 1");
  EXPECT_EQ(run_git(work.path(), {}).error(), "only line");
  // With both streams empty, the error is an empty string.
  plant_git(bin.path(), "exit 1");
  EXPECT_EQ(run_git(work.path(), {}).error(), "");
  // Standard error wins over standard output, and its surrounding spaces are trimmed.
  plant_git(bin.path(), "echo out; echo '  err  ' >&2; exit 2");
  EXPECT_EQ(run_git(work.path(), {}).error(), "err");
  // On success the output comes back untrimmed, blank lines included.
  plant_git(bin.path(), "printf 'kept\\n\\n'");
  EXPECT_EQ(*run_git(work.path(), {}), "kept\n\n");
  // A byte that is not valid UTF-8 is replaced in the output rather than failing the call.
  plant_git(bin.path(), "printf 'bad \\377\\n'");
  EXPECT_EQ(*run_git(work.path(), {}), "bad \xEF\xBF\xBD\n");
  // A child killed by a signal has no exit status, and this still counts as a failure.
  plant_git(bin.path(), "kill -9 $$");
  EXPECT_FALSE(run_git(work.path(), {}).ok());
  // Standard input is empty, the working folder is the one given, arguments arrive intact.
  plant_git(bin.path(), "/bin/cat; pwd -P; for a in \"$@\"; do printf '[%s]' \"$a\"; done");
  // Each argument is printed in brackets, so the empty one shows as [] and none of "*", "$HOME" or
  // ";" is expanded.
  EXPECT_EQ(*run_git(work.path(), {"a b", "", "*", "$HOME", ";x"}),
            work.path() + "\n[a b][][*][$HOME][;x]");
  // Both streams are drained together: a child filling standard error before it writes
  // anything else must not stall.
  plant_git(bin.path(),
            "/usr/bin/yes err | /usr/bin/head -n 200000 >&2; /usr/bin/yes out | /usr/bin/head -n "
            "200000; exit 3");
  auto big = run_git(work.path(), {});
  // Standard error holds 200000 lines of "err\n", which is 800000 bytes. Trimming the final
  // newline leaves 799999.
  EXPECT_EQ(big.error().size(), 200000u * 4 - 1);
  {
    // The inherited value is 0, and an unrelated variable is set so its passing can be seen.
    gitfx::ScopedEnv inherited("GIT_LITERAL_PATHSPECS", "0"), kept("KEEP_ME", "yes");
    plant_git(bin.path(),
              "echo extra=$GIT_LITERAL_PATHSPECS kept=$KEEP_ME; /usr/bin/env | /bin/grep -c "
              "^GIT_LITERAL_PATHSPECS=");
    // The extra entry overrides the inherited value and unrelated variables still pass through.
    // grep -c counts exactly one GIT_LITERAL_PATHSPECS entry in the child's environment.
    EXPECT_EQ(*run_git(work.path(), {}, {"GIT_LITERAL_PATHSPECS=1"}), "extra=1 kept=yes\n1\n");
  }

  // A working folder that does not exist stops the program from starting, and the message names
  // the arguments in list form.
  EXPECT_EQ(run_git(work / "missing", {"status"}).error(),
            R"(Failed to execute git ["status"]: No such file or directory (os error 2))");
  plant_git(bin.path(), "echo fine");
  // With no folder, the result follows the exit status: 0 gives true and 1 gives false.
  EXPECT_TRUE(vellora::git::git_command_succeeds(std::nullopt, {"x"}));
  plant_git(bin.path(), "exit 1");
  EXPECT_FALSE(vellora::git::git_command_succeeds(std::nullopt, {"x"}));
}

TEST(Runner, ArgumentListForm) {
  EXPECT_EQ(vellora::git::format_arg_list({}), "[]");
  EXPECT_EQ(vellora::git::format_arg_list({"a", "q\"b\\", "t\tn\n\x01"}),
            R"(["a", "q\"b\\", "t\tn\n\u{1}"])");
}

TEST(RepoRoot, Lookup) {
  Repo repo;
  // A file two folders deep makes the lookup start below the root.
  repo.write("sub/dir/a.md", "a\n");
  TempDir outside, bare_parent;
  // A bare store is created inside an ordinary folder.
  gitfx::git(bare_parent.path(), {"init", "-q", "--bare", "store.git"});

  // A work tree's root comes back with a trailing slash, whether the lookup starts at a file or a
  // folder.
  EXPECT_EQ(gitfx::answer(gitfx::call("git_repo_root", {{"filePath", repo / "sub/dir/a.md"}})),
            "ok " + json(repo.path() + "/").dump());
  EXPECT_EQ(gitfx::answer(gitfx::call("git_repo_root", {{"filePath", repo / "sub"}})),
            "ok " + json(repo.path() + "/").dump());
  // A folder outside any repository, and a path that does not exist, both give null rather than an
  // error.
  EXPECT_EQ(gitfx::answer(gitfx::call("git_repo_root", {{"filePath", outside.path()}})), "ok null");
  EXPECT_EQ(gitfx::answer(gitfx::call("git_repo_root", {{"filePath", outside / "no/such/file"}})),
            "ok null");
  // For a path inside a bare store, the answer is the folder that contains the store, with no
  // trailing slash.
  EXPECT_EQ(
      gitfx::answer(gitfx::call("git_repo_root", {{"filePath", bare_parent / "store.git/refs"}})),
      "ok " + json(bare_parent.path()).dump());
}
