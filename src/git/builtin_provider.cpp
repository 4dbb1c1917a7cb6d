// The built-in provider's table: each operation on a watched thread (watched.h), so that a
// FIFO or device the repository names cannot hold the command for good.
#include "git/builtin.h"
#include "git/provider.h"
#include "git/watched.h"

namespace vellora::git {
namespace {

Result<GitStatus> status(const std::string& repo) {
  return watched<GitStatus>("Git status", [repo] { return builtin_git::status(repo); });
}

Result<BranchList> branch_list(const std::string& repo) {
  return watched<BranchList>("Git branch list", [repo] { return builtin_git::branch_list(repo); });
}

Result<GitOperationResult> checkout(const std::string& repo, const std::string& branch,
                                    bool auto_stash) {
  return watched<GitOperationResult>("Git checkout", [repo, branch, auto_stash] {
    return builtin_git::checkout(repo, branch, auto_stash);
  });
}

Result<GitOperationResult> rebase(const std::string& repo, const std::string& onto,
                                  bool auto_stash) {
  return watched<GitOperationResult>("Git rebase", [repo, onto, auto_stash] {
    return builtin_git::rebase(repo, onto, auto_stash);
  });
}

Result<Unit> commit(const std::string& repo, const std::string& message,
                    const std::vector<std::string>& paths) {
  return watched<Unit>(
      "Git commit", [repo, message, paths] { return builtin_git::commit(repo, message, paths); });
}

}  // namespace

const Provider builtin_provider{
    .status = status,
    .branch_list = branch_list,
    .checkout = checkout,
    .rebase = rebase,
    .commit = commit,
};

}  // namespace vellora::git
