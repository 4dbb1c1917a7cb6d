// The built-in provider's operations, written over libgit2 in builtin_status.cpp,
// builtin_switch.cpp and builtin_commit.cpp; builtin_provider.cpp gathers them into its table.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "git/types.h"

namespace vellora::git::builtin_git {

Result<GitStatus> status(const std::string& repo);
Result<BranchList> branch_list(const std::string& repo);
Result<GitOperationResult> checkout(const std::string& repo, const std::string& branch,
                                    bool auto_stash);
Result<GitOperationResult> rebase(const std::string& repo, const std::string& onto,
                                  bool auto_stash);
Result<Unit> commit(const std::string& repo, const std::string& message,
                    const std::vector<std::string>& paths);

}  // namespace vellora::git::builtin_git
