// The Git commands over two providers: the system git program and the built-in
// library. Every function answers its value or the error text the page shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "git/types.h"

namespace vellora::git {

using OptText = std::optional<std::string>;

Result<GitCapabilities> git_capabilities(const OptText& repo_path, const OptText& provider);
Result<std::optional<std::string>> git_repo_root(const std::string& file_path);
Result<GitStatus> git_status(const std::string& repo_path, const OptText& provider);
Result<BranchList> git_branch_list(const std::string& repo_path, const OptText& provider);
Result<GitOperationResult> git_checkout(const std::string& repo_path, const std::string& branch,
                                        const OptText& provider, std::optional<bool> auto_stash);
Result<GitOperationResult> git_rebase(const std::string& repo_path, const std::string& onto_branch,
                                      const OptText& provider, std::optional<bool> auto_stash);
// Success replies null.
Result<Unit> git_commit(const std::string& repo_path, const std::string& message,
                        const std::vector<std::string>& selected_paths, const OptText& provider);
Result<std::vector<CommitInfo>> git_commit_history(const std::string& repo_path, uint64_t limit,
                                                   const OptText& provider);
Result<std::string> git_file_diff(const std::string& repo_path, const std::string& file_path,
                                  const OptText& provider);

}  // namespace vellora::git
