// The two providers behind the commands of git.h, the system git program and the built-in
// library, as one table of operations each; and which of them does a command's work: the
// provider argument parsed, then resolved against what the machine offers (the program
// falls back to the library).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "git/types.h"

namespace vellora::git {

// What a provider does. Each operation takes the repository folder and answers what its
// command answers; arguments are already checked.
struct Provider {
  Result<GitStatus> (*status)(const std::string& repo);
  Result<BranchList> (*branch_list)(const std::string& repo);
  Result<GitOperationResult> (*checkout)(const std::string& repo, const std::string& branch,
                                         bool auto_stash);
  Result<GitOperationResult> (*rebase)(const std::string& repo, const std::string& onto,
                                       bool auto_stash);
  Result<Unit> (*commit)(const std::string& repo, const std::string& message,
                         const std::vector<std::string>& paths);
};

extern const Provider system_provider;   // system_provider.cpp: one git run a step
extern const Provider builtin_provider;  // builtin_provider.cpp: libgit2

enum class GitProvider { System, BuiltIn };

struct ResolvedProvider {
  GitProvider provider;
  std::optional<std::string> fallback_reason;
};

const char* wire_name(GitProvider p);

// Absent means "system"; the value is trimmed and lower-cased before it is compared.
Result<GitProvider> parse_git_provider(const std::optional<std::string>& provider);

// BuiltIn stays BuiltIn. System falls back to BuiltIn when git cannot run, and with a path
// fails unless the path lies inside a working tree.
Result<ResolvedProvider> resolve_git_provider(GitProvider requested,
                                              const std::optional<std::string>& path);

// Parse then resolve, as every provider-driven command begins: the provider that does the work.
Result<const Provider*> choose_provider(const std::optional<std::string>& provider,
                                        const std::string& repo_path);

}  // namespace vellora::git
