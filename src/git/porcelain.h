// Readers of the git program's text output: status in porcelain form (with the branch
// header), the local branch list and the history lines. Pure functions, fuzzed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/types.h"

namespace vellora::git {

// The branch named by a "## ..." header line; "HEAD" when the header names none
// (detached, or no commits yet).
std::string branch_from_header(std::string_view line);

// One "XY path" line as an entry, or nullopt for a kind of change we do not list.
std::optional<GitFileStatus> parse_status_line(std::string_view line);

// The output of `git status --porcelain=1 -b`.
GitStatus parse_status_output(std::string_view output);

// A path as git prints it: bare, or in C-style quotes with backslash escapes (octal
// bytes included). Reads from `pos`, which ends up after the path. nullopt when a quoted
// path is not closed.
std::optional<std::string> read_porcelain_path(std::string_view text, size_t& pos);

// The output of `git branch --format=%(refname:short)`: trimmed names, no pseudo-entries
// such as "(HEAD detached at 1a2b3c)".
std::vector<std::string> parse_branch_output(std::string_view output);

// One history line split at every "|".
std::vector<std::string> split_log_fields(std::string_view line);

// The output of `git log --pretty=format:%H|%an|%ad|%s`; lines with fewer than four parts
// are skipped.
std::vector<CommitInfo> parse_log_output(std::string_view output);

}  // namespace vellora::git
