/*
 * Picks the provider for a command. The provider text is parsed, then resolved against whether the
 * git program runs and, for System, whether the path lies inside a work tree. choose_provider then
 * maps the outcome to one of the two operation tables. A fallback to the library reaches callers
 * only through resolve_git_provider's fallback_reason, which choose_provider drops.
 */
#include "git/provider.h"

#include "base/utf8.h"
#include "git/runner.h"
#include "git/trimmed.h"

namespace vellora::git {

const char* wire_name(GitProvider p) {
  return p == GitProvider::System ? "system" : "builtin";
}

Result<GitProvider> parse_git_provider(const std::optional<std::string>& provider) {
  // " System " and an absent value both become "system".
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
  if (path) {
    auto inside = git_probe(*path, {"rev-parse", "--is-inside-work-tree"});
    // Only a probe that timed out is an error here. A git that cannot start or that exits nonzero
    // gives false.
    if (!inside) return Error{inside.error()};
    if (!*inside) return make_error("Current path is not inside a Git repository.");
  }
  return ResolvedProvider{GitProvider::System, std::nullopt};
}

Result<const Provider*> choose_provider(const std::optional<std::string>& provider,
                                        const std::string& repo_path) {
  auto parsed = parse_git_provider(provider);
  if (!parsed) return Error{parsed.error()};
  // repo_path is always passed, so System also requires the path to lie inside a work tree.
  auto resolved = resolve_git_provider(*parsed, repo_path);
  if (!resolved) return Error{resolved.error()};
  return resolved->provider == GitProvider::System ? &system_provider : &builtin_provider;
}

}  // namespace vellora::git
