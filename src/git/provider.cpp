#include "git/provider.h"

#include "base/utf8.h"
#include "git/git.h"
#include "git/libgit.h"
#include "git/runner.h"
#include "git/text.h"

namespace vellora::git {

const char* wire_name(GitProvider p) {
  return p == GitProvider::System ? "system" : "builtin";
}

Result<GitProvider> parse_git_provider(const std::optional<std::string>& provider) {
  std::string value = base::to_lower(trimmed(provider.value_or("system")));
  if (value == "system") return GitProvider::System;
  if (value == "builtin") return GitProvider::BuiltIn;
  return make_error("Unknown Git provider: " + value);
}

Result<ResolvedProvider> resolve_git_provider(GitProvider requested,
                                              const std::optional<std::string>& path) {
  if (requested == GitProvider::BuiltIn)
    return ResolvedProvider{GitProvider::BuiltIn, std::nullopt};
  if (!git_command_succeeds(std::nullopt, {"--version"}))
    return ResolvedProvider{GitProvider::BuiltIn,
                            "System git is not available, falling back to built-in client."};
  if (path && !git_command_succeeds(*path, {"rev-parse", "--is-inside-work-tree"}))
    return make_error("Current path is not inside a Git repository.");
  return ResolvedProvider{GitProvider::System, std::nullopt};
}

Result<GitProvider> provider_for(const std::optional<std::string>& provider,
                                 const std::string& repo_path) {
  auto parsed = parse_git_provider(provider);
  if (!parsed) return Error{parsed.error()};
  auto resolved = resolve_git_provider(*parsed, repo_path);
  if (!resolved) return Error{resolved.error()};
  return resolved->provider;
}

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
  auto repo = open_repository(file_path);
  if (!repo) {
    git_error_clear();
    return std::optional<std::string>();
  }
  auto root = repo_root_path(repo.get());
  if (!root) return Error{root.error()};
  return std::optional<std::string>(base::to_utf8_lossy(*root));
}

}  // namespace vellora::git
