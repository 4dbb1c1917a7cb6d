// Placeholder until the Git providers land; delete this file when they do.
#include "base/not_built.h"
#include "git/git.h"

namespace vellora::git {
// Each entry point throws NotBuilt instead of returning an Error, so a caller gets an exception
// rather than the error text the page shows. The parameters are left unnamed because none of them
// is read.
Result<GitCapabilities> git_capabilities(const OptText&, const OptText&) { throw NotBuilt(); }
Result<std::optional<std::string>> git_repo_root(const std::string&) { throw NotBuilt(); }
Result<GitStatus> git_status(const std::string&, const OptText&) { throw NotBuilt(); }
Result<BranchList> git_branch_list(const std::string&, const OptText&) { throw NotBuilt(); }
Result<GitOperationResult> git_checkout(const std::string&, const std::string&, const OptText&,
                                        std::optional<bool>) {
  throw NotBuilt();
}
Result<GitOperationResult> git_rebase(const std::string&, const std::string&, const OptText&,
                                      std::optional<bool>) {
  throw NotBuilt();
}
Result<Unit> git_commit(const std::string&, const std::string&, const std::vector<std::string>&,
                        const OptText&) {
  throw NotBuilt();
}
Result<std::vector<CommitInfo>> git_commit_history(const std::string&, uint64_t, const OptText&) {
  throw NotBuilt();
}
Result<std::string> git_file_diff(const std::string&, const std::string&, const OptText&) {
  throw NotBuilt();
}
}  // namespace vellora::git
