// Which provider does a command's work: the provider argument parsed, then resolved
// against what the machine offers (the program falls back to the library).
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace vellora::git {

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

// parse then resolve, as every provider-driven command begins.
Result<GitProvider> provider_for(const std::optional<std::string>& provider,
                                 const std::string& repo_path);

}  // namespace vellora::git
