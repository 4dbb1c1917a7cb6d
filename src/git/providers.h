// The two providers behind the commands of git.h: the system git program and the built-in
// library. Each takes the repository folder and answers what its command answers.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "git/types.h"

namespace vellora::git {

namespace system_git {
Result<GitStatus> status(const std::string& repo);
Result<BranchList> branch_list(const std::string& repo);
Result<GitOperationResult> checkout(const std::string& repo, const std::string& branch,
                                    bool auto_stash);
Result<GitOperationResult> rebase(const std::string& repo, const std::string& onto,
                                  bool auto_stash);
Result<Unit> commit(const std::string& repo, const std::string& message,
                    const std::vector<std::string>& paths);
}  // namespace system_git

namespace builtin_git {
Result<GitStatus> status(const std::string& repo);
Result<BranchList> branch_list(const std::string& repo);
Result<GitOperationResult> checkout(const std::string& repo, const std::string& branch,
                                    bool auto_stash);
Result<GitOperationResult> rebase(const std::string& repo, const std::string& onto,
                                  bool auto_stash);
Result<Unit> commit(const std::string& repo, const std::string& message,
                    const std::vector<std::string>& paths);
}  // namespace builtin_git

}  // namespace vellora::git
