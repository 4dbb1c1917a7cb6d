// The system provider: every step is one git run in the repository folder.
#include <chrono>

#include "git/porcelain.h"
#include "git/provider.h"
#include "git/runner.h"
#include "git/trimmed.h"

namespace vellora::git {
namespace {

// The commit refs/stash names, or "" when there is no stash.
std::string stash_top(const std::string& repo) {
  auto out = run_git(repo, {"rev-parse", "-q", "--verify", "refs/stash"});
  return out ? trimmed(*out) : std::string();
}

// Stashes the tree's changes, untracked files included, when asked and when there are any.
// Answers whether this call made a new stash entry: `stash push` can exit 0 without one, and
// only an entry we made may be popped afterwards.
Result<bool> auto_stash(const std::string& repo, bool flag) {
  if (!flag) return false;
  // Untracked files count, whatever the repository says: the stash takes them along.
  auto changes =
      run_git(repo, {"status", "--porcelain"}, {}, {{"status.showUntrackedFiles", "normal"}});
  if (!changes) return Error{changes.error()};
  if (trimmed(*changes).empty()) return false;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  if (seconds < 0)
    return make_error("Failed to build stash label: the clock is set before 1970-01-01");
  std::string before = stash_top(repo);
  auto pushed =
      run_git(repo, {"stash", "push", "-u", "-m", "vellora-auto-stash-" + std::to_string(seconds)});
  if (!pushed) return Error{pushed.error()};
  std::string after = stash_top(repo);
  return !after.empty() && after != before;
}

GitOperationResult finish(const std::string& repo, bool stashed) {
  GitOperationResult result{"system", stashed, std::nullopt};
  if (stashed) {
    auto popped = run_git(repo, {"stash", "pop"});
    if (!popped) result.autoStashPopError = popped.error();
  }
  return result;
}

// Status and the branch list are the app's own runs: the page asks for them on every refresh.
Result<GitStatus> status(const std::string& repo) {
  // Status reads a file whose stat data changed, through its filter. It does not look into
  // a submodule's tree: that would run git there, under the submodule's own configuration.
  auto out = run_git_unattended(
      repo, {"status", "--porcelain=1", "-b", "--ignore-submodules=dirty"}, FileContents::Read);
  if (!out) return Error{out.error()};
  return parse_status_output(*out);
}

Result<BranchList> branch_list(const std::string& repo) {
  auto head = run_git_unattended(repo, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!head) return Error{head.error()};
  auto branches = run_git_unattended(repo, {"branch", "--format=%(refname:short)"});
  if (!branches) return Error{branches.error()};
  return BranchList{trimmed(*head), parse_branch_output(*branches)};
}

Result<GitOperationResult> checkout(const std::string& repo, const std::string& branch, bool flag) {
  auto stashed = auto_stash(repo, flag);
  if (!stashed) return Error{stashed.error()};
  // "--" makes git read the name as a revision only, never as a path to restore.
  auto switched = run_git(repo, {"checkout", branch, "--"});
  if (!switched) return Error{switched.error()};
  return finish(repo, *stashed);
}

Result<GitOperationResult> rebase(const std::string& repo, const std::string& onto, bool flag) {
  auto stashed = auto_stash(repo, flag);
  if (!stashed) return Error{stashed.error()};
  auto rebased = run_git(repo, {"rebase", onto});
  if (!rebased) return Error{rebased.error()};
  return finish(repo, *stashed);
}

Result<Unit> commit(const std::string& repo, const std::string& message,
                    const std::vector<std::string>& paths) {
  if (paths.empty()) return make_error("Select at least one file for commit.");
  std::vector<std::string> add{"add", "--"};
  add.insert(add.end(), paths.begin(), paths.end());
  // The selected names are files, not patterns: no globs or pathspec magic.
  auto added = run_git(repo, add, {"GIT_LITERAL_PATHSPECS=1"});
  if (!added) return Error{added.error()};
  auto committed = run_git(repo, {"commit", "-m", message});
  if (!committed) return Error{committed.error()};
  return Unit{};
}

}  // namespace

const Provider system_provider{
    .status = status,
    .branch_list = branch_list,
    .checkout = checkout,
    .rebase = rebase,
    .commit = commit,
};

}  // namespace vellora::git
