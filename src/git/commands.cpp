// The Git commands: choose the provider, check the arguments, then hand the work to it.
#include "git/git.h"

#include "base/utf8.h"
#include "git/libgit.h"
#include "git/porcelain.h"
#include "git/provider.h"
#include "git/runner.h"
#include "git/trimmed.h"
#include "git/watched.h"

namespace vellora::git {
namespace {

// A name from the page that git would read as an option.
Result<Unit> check_branch_name(const std::string& name) {
  if (!name.empty() && name[0] == '-') return make_error("Invalid branch name: " + name);
  return Unit{};
}

}  // namespace

Result<GitCapabilities> git_capabilities(const OptText& repo_path, const OptText& provider) {
  auto parsed = parse_git_provider(provider);
  if (!parsed) return Error{parsed.error()};
  GitCapabilities caps;
  caps.systemGitAvailable = git_command_succeeds(std::nullopt, {"--version"});
  auto resolved = resolve_git_provider(*parsed, repo_path);
  if (!resolved) return Error{resolved.error()};
  caps.builtInAvailable = true;
  caps.activeProvider = wire_name(resolved->provider);
  caps.fallbackReason = resolved->fallback_reason;
  return caps;
}

Result<std::optional<std::string>> git_repo_root(const std::string& file_path) {
  // Opening reads the repository's configuration, which may be a FIFO.
  return watched<std::optional<std::string>>(
      "Git repository lookup", [file_path]() -> Result<std::optional<std::string>> {
        auto repo = open_repository(file_path);
        if (!repo) {
          git_error_clear();
          return std::optional<std::string>();
        }
        auto root = repo_root_path(repo.get());
        if (!root) return Error{root.error()};
        return std::optional<std::string>(base::to_utf8_lossy(*root));
      });
}

Result<GitStatus> git_status(const std::string& repo_path, const OptText& provider) {
  auto p = choose_provider(provider, repo_path);
  if (!p) return Error{p.error()};
  return (*p)->status(repo_path);
}

Result<BranchList> git_branch_list(const std::string& repo_path, const OptText& provider) {
  auto p = choose_provider(provider, repo_path);
  if (!p) return Error{p.error()};
  return (*p)->branch_list(repo_path);
}

Result<GitOperationResult> git_checkout(const std::string& repo_path, const std::string& branch,
                                        const OptText& provider, std::optional<bool> auto_stash) {
  auto p = choose_provider(provider, repo_path);
  if (!p) return Error{p.error()};
  if (auto ok = check_branch_name(branch); !ok) return Error{ok.error()};
  bool flag = auto_stash.value_or(true);
  return (*p)->checkout(repo_path, branch, flag);
}

Result<GitOperationResult> git_rebase(const std::string& repo_path, const std::string& onto_branch,
                                      const OptText& provider, std::optional<bool> auto_stash) {
  auto p = choose_provider(provider, repo_path);
  if (!p) return Error{p.error()};
  if (auto ok = check_branch_name(onto_branch); !ok) return Error{ok.error()};
  bool flag = auto_stash.value_or(true);
  return (*p)->rebase(repo_path, onto_branch, flag);
}

Result<Unit> git_commit(const std::string& repo_path, const std::string& message,
                        const std::vector<std::string>& selected_paths, const OptText& provider) {
  auto p = choose_provider(provider, repo_path);
  if (!p) return Error{p.error()};
  if (trimmed(message).empty()) return make_error("Commit message cannot be empty.");
  return (*p)->commit(repo_path, message, selected_paths);
}

Result<std::vector<CommitInfo>> git_commit_history(const std::string& repo_path, uint64_t limit,
                                                   const OptText& provider) {
  if (auto p = parse_git_provider(provider); !p) return Error{p.error()};
  // A signature shown in the log would run the repository's gpg.program.
  auto out =
      run_git_unattended(repo_path, {"log", "--no-show-signature", "-" + std::to_string(limit),
                                     "--pretty=format:%H|%an|%ad|%s", "--date=short"});
  if (!out) return Error{out.error()};
  return parse_log_output(*out);
}

Result<std::string> git_file_diff(const std::string& repo_path, const std::string& file_path,
                                  const OptText& provider) {
  if (auto p = parse_git_provider(provider); !p) return Error{p.error()};
  // The page shows git's own plain text diff: no colour from the user's config, and no diff
  // or text-conversion program, which the repository's attributes may name. As status, it
  // does not look into a submodule's tree.
  return run_git_unattended(repo_path,
                            {"diff", "--no-color", "--no-ext-diff", "--no-textconv",
                             "--ignore-submodules=dirty", "--", file_path},
                            FileContents::Read);
}

}  // namespace vellora::git
