// The one way this module runs the git program: found on PATH's absolute entries only,
// started without a shell, standard input empty, both output streams read together, each run
// the leader of a process group of its own and ended with that group at the time limit.
// A repository that came from elsewhere names programs in its own configuration; what the
// app runs by itself starts none of them, and no run ever starts its fsmonitor.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace vellora::git {

// The git program on PATH, searching only absolute entries so that a "git" planted in a
// repository (PATH holding "." or an empty entry) never runs. nullopt when there is none.
std::optional<std::string> find_git();

// Configuration given to git on top of every file it reads, as (key, value). It travels in
// git's environment (GIT_CONFIG_COUNT and its pairs), which takes any key, unlike "-c": a
// filter driver may be named "a=b".
using ConfigEntries = std::vector<std::pair<std::string, std::string>>;

// How long one git run may take before it is ended with its whole process group: long
// enough for status in a repository of 100,000 files on a cold disk. A run that hangs (a
// device named by the repository, a program that never ends) answers an error naming the
// time; a FIFO git waits to open is released at once (fifo_release.h). A user-started checkout or
// rebase stopped there is left as git leaves one interrupted: the operation's state stays for the
// user to continue or abort it.
inline constexpr std::chrono::milliseconds kGitTimeLimit{120'000};

// How long a stopped run is given to remove its lock files before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{2'000};

// The limit in force: kGitTimeLimit, or VELLORA_GIT_TIME_LIMIT_MS when that is a positive
// whole number of milliseconds (tests shorten it).
std::chrono::milliseconds git_time_limit();

// "<what> took longer than 120 seconds and was stopped."
std::string time_limit_message(const std::string& what, std::chrono::milliseconds limit);

// Whether git started in `dir` (the current folder when absent) ended with exit code 0; an
// error only when it was stopped at the time limit. Output discarded; runs as
// run_git_unattended does.
Result<bool> git_probe(const std::optional<std::string>& dir, const std::vector<std::string>& args);

// True when git started in `dir` (the current folder when absent) ended with exit code 0.
// Its output is discarded. Runs as run_git_unattended does.
bool git_command_succeeds(const std::optional<std::string>& dir,
                          const std::vector<std::string>& args);

// An operation the user started (checkout, rebase, commit and their auto-stash): git as the
// repository configures it, hooks and filters included, except that fsmonitor never runs.
// Answers git's standard output (lossy UTF-8, unchanged) on exit code 0; otherwise the
// trimmed standard error, else the trimmed standard output, else "".
// `extra_env` entries ("NAME=value") are added to the inherited environment, `config` to
// the configuration.
Result<std::string> run_git(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env = {},
                            const ConfigEntries& config = {});

// Whether a run reads the contents of working-tree files, which pass through their filters.
enum class FileContents { NotRead, Read };

// A run the app makes on its own (probes, status, branches, history, diff), answered as
// run_git answers, its output in git's default form whatever the repository sets (quoting,
// colour, columns, sort order, encoding, diff prefixes and context). Besides fsmonitor, no hook
// runs and no transport is allowed, so a partial clone's lazy fetch starts no ssh command,
// credential helper or prompt. With FileContents::Read, one git run first finds the filters the
// repository's own configuration defines (local or worktree scope, includes followed), and none of
// them runs: a driver with any key there keeps only what the user's global or system configuration
// gives it, and is off when the repository sets its `process` and the user's configuration does
// not.
Result<std::string> run_git_unattended(const std::string& dir, const std::vector<std::string>& args,
                                       FileContents contents = FileContents::NotRead);

// The entries that turn those filters off, from the output of
// `git config -z --show-scope --get-regexp ^filter\.`.
ConfigEntries filter_overrides(std::string_view scan);

// The argument list as the start-failure message writes it: ["a", "b\"c"].
std::string format_arg_list(const std::vector<std::string>& args);

}  // namespace vellora::git
