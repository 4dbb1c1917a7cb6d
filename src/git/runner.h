// The one way this module runs the git program: found on PATH's absolute entries only,
// started without a shell, standard input empty, both output streams read together.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vellora::git {

// The git program on PATH, searching only absolute entries so that a "git" planted in a
// repository (PATH holding "." or an empty entry) never runs. nullopt when there is none.
std::optional<std::string> find_git();

// True when git started in `dir` (the current folder when absent) ended with exit code 0.
// Its output is discarded.
bool git_command_succeeds(const std::optional<std::string>& dir,
                          const std::vector<std::string>& args);

// Runs git in `dir` and answers its standard output (lossy UTF-8, unchanged) on exit code 0.
// Otherwise the trimmed standard error, else the trimmed standard output, else "".
// `extra_env` entries ("NAME=value") are added to the inherited environment.
Result<std::string> run_git(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env = {});

// The argument list as the start-failure message writes it: ["a", "b\"c"].
std::string format_arg_list(const std::vector<std::string>& args);

}  // namespace vellora::git
