// The built-in library opens every file it reads with a plain open(), and opening a FIFO
// waits for a writer that may never come: a FIFO in the tree (.gitignore, .gitattributes),
// as .git/config or .git/info/exclude, or named by the configuration (an include,
// core.attributesFile, core.excludesFile) would hold the thread for good. So each library
// operation runs on a thread of its own while the caller watches it: a FIFO it waits to open
// is opened once from the writing end and closed again, and the library reads it as an empty
// file. An operation still running at the time limit (a device whose open never returns) is
// left to finish alone, and the caller answers the time-limit error.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "git/runner.h"

namespace vellora::git {

// Runs `work` as above; false when it was given up at the limit (it may still be running).
bool run_watched(std::function<void()> work);

// `work`'s answer, or "<what> took longer than ... and was stopped." `work` must own what it
// uses: when given up it outlives this call.
template <class T>
Result<T> watched(const std::string& what, std::function<Result<T>()> work) {
  auto slot = std::make_shared<std::optional<Result<T>>>();
  if (!run_watched([slot, work = std::move(work)] { slot->emplace(work()); }))
    return make_error(time_limit_message(what, git_time_limit()));
  return std::move(**slot);
}

}  // namespace vellora::git
