// The Git commands: parse and resolve the provider, then hand the work to it.
#include "git/git.h"
#include "git/porcelain.h"
#include "git/provider.h"
#include "git/providers.h"
#include "git/runner.h"
#include "git/text.h"

namespace vellora::git {
namespace {

// A name from the page that git would read as an option.
Result<Unit> check_branch_name(const std::string& name) {
  if (!name.empty() && name[0] == '-') return make_error("Invalid branch name: " + name);
  return Unit{};
}

}  // namespace

Result<GitStatus> git_status(const std::string& repo_path, const OptText& provider) {
  auto p = provider_for(provider, repo_path);
  if (!p) return Error{p.error()};
  return *p == GitProvider::System ? system_git::status(repo_path) : builtin_git::status(repo_path);
}

Result<BranchList> git_branch_list(const std::string& repo_path, const OptText& provider) {
  auto p = provider_for(provider, repo_path);
  if (!p) return Error{p.error()};
  return *p == GitProvider::System ? system_git::branch_list(repo_path)
                                   : builtin_git::branch_list(repo_path);
}

Result<GitOperationResult> git_checkout(const std::string& repo_path, const std::string& branch,
                                        const OptText& provider, std::optional<bool> auto_stash) {
  auto p = provider_for(provider, repo_path);
  if (!p) return Error{p.error()};
  if (auto ok = check_branch_name(branch); !ok) return Error{ok.error()};
  bool flag = auto_stash.value_or(true);
  return *p == GitProvider::System ? system_git::checkout(repo_path, branch, flag)
                                   : builtin_git::checkout(repo_path, branch, flag);
}

Result<GitOperationResult> git_rebase(const std::string& repo_path, const std::string& onto_branch,
                                      const OptText& provider, std::optional<bool> auto_stash) {
  auto p = provider_for(provider, repo_path);
  if (!p) return Error{p.error()};
  if (auto ok = check_branch_name(onto_branch); !ok) return Error{ok.error()};
  bool flag = auto_stash.value_or(true);
  return *p == GitProvider::System ? system_git::rebase(repo_path, onto_branch, flag)
                                   : builtin_git::rebase(repo_path, onto_branch, flag);
}

Result<Unit> git_commit(const std::string& repo_path, const std::string& message,
                        const std::vector<std::string>& selected_paths, const OptText& provider) {
  auto p = provider_for(provider, repo_path);
  if (!p) return Error{p.error()};
  if (trimmed(message).empty()) return make_error("Commit message cannot be empty.");
  return *p == GitProvider::System ? system_git::commit(repo_path, message, selected_paths)
                                   : builtin_git::commit(repo_path, message, selected_paths);
}

Result<std::vector<CommitInfo>> git_commit_history(const std::string& repo_path, uint64_t limit,
                                                   const OptText& provider) {
  if (auto p = parse_git_provider(provider); !p) return Error{p.error()};
  auto out = run_git(repo_path, {"log", "-" + std::to_string(limit),
                                 "--pretty=format:%H|%an|%ad|%s", "--date=short"});
  if (!out) return Error{out.error()};
  return parse_log_output(*out);
}

Result<std::string> git_file_diff(const std::string& repo_path, const std::string& file_path,
                                  const OptText& provider) {
  if (auto p = parse_git_provider(provider); !p) return Error{p.error()};
  // The page shows plain text; color.diff in the user's config would otherwise win.
  return run_git(repo_path, {"diff", "--no-color", "--", file_path});
}

}  // namespace vellora::git
