// Built-in provider: working-tree status and the local branch list through libgit2.
#include <algorithm>

#include "base/utf8.h"
#include "git/builtin.h"
#include "git/libgit.h"

namespace vellora::git::builtin_git {
namespace {

// Gives one word per entry, by priority: INDEX_NEW with WT_DELETED reads "deleted", not "added",
// and a conflict outranks all. Flags matching none, such as an ignored entry, give null and the
// entry is dropped.
const char* status_word(unsigned flags) {
  if (flags & GIT_STATUS_CONFLICTED) return "conflicted";
  if (flags & GIT_STATUS_WT_NEW) return "untracked";
  if (flags & (GIT_STATUS_INDEX_DELETED | GIT_STATUS_WT_DELETED)) return "deleted";
  if (flags & GIT_STATUS_INDEX_NEW) return "added";
  if (flags & (GIT_STATUS_INDEX_RENAMED | GIT_STATUS_WT_RENAMED)) return "renamed";
  if (flags & (GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_TYPECHANGE | GIT_STATUS_WT_MODIFIED |
               GIT_STATUS_WT_TYPECHANGE))
    return "modified";
  return nullptr;
}

// Any index-side flag marks the entry staged, so INDEX_MODIFIED with WT_MODIFIED is reported as
// "modified" and staged.
constexpr unsigned kStagedFlags = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED |
                                  GIT_STATUS_INDEX_DELETED | GIT_STATUS_INDEX_RENAMED |
                                  GIT_STATUS_INDEX_TYPECHANGE;

// libgit2 answers paths relative to the root; an absolute one is cut down to it.
std::string relative_to(const std::string& root, std::string path) {
  // Only an absolute path under the root prefix is trimmed: root "/r" and "/r/a.md" give "a.md"
  // once the leading slash goes.
  if (!path.empty() && path[0] == '/' && path.compare(0, root.size(), root) == 0) {
    path.erase(0, root.size());
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
  }
  path = base::to_utf8_lossy(path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

Result<GitStatus> status(const std::string& repo_path) {
  auto repo = open_repository_or_error(repo_path);
  if (!repo) return Error{repo.error()};
  auto root = repo_root_path(repo->get());
  if (!root) return Error{root.error()};

  git_status_options opts;
  git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
  // Untracked files are listed one by one inside new directories, and renames are detected both
  // between HEAD and index and between index and working tree.
  opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
               GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
  git_status_list* raw = nullptr;
  if (git_status_list_new(&raw, repo->get(), &opts) != 0)
    return with_git_context("Failed to read Git status");
  StatusListPtr list(raw);

  GitStatus result;
  const size_t count = git_status_list_entrycount(list.get());
  for (size_t i = 0; i < count; ++i) {
    const git_status_entry* e = git_status_byindex(list.get(), i);
    if (!e) continue;
    // The staged delta wins over the working-tree one, and its old_file path is used, so a rename
    // reports the path it had before.
    const git_diff_delta* delta = e->head_to_index ? e->head_to_index : e->index_to_workdir;
    const char* path = delta ? delta->old_file.path : nullptr;
    // Paths that are empty or not valid UTF-8 are skipped rather than converted.
    if (!path || !*path || !base::is_valid_utf8(path)) continue;
    const char* word = status_word(e->status);
    if (!word) continue;
    result.files.push_back(
        GitFileStatus{relative_to(*root, path), word, (e->status & kStagedFlags) != 0});
  }
  result.currentBranch = head_shorthand(repo->get());
  return result;
}

Result<BranchList> branch_list(const std::string& repo_path) {
  auto repo = open_repository_or_error(repo_path);
  if (!repo) return Error{repo.error()};
  BranchList result;
  result.currentBranch = head_shorthand(repo->get());

  git_branch_iterator* raw = nullptr;
  if (git_branch_iterator_new(&raw, repo->get(), GIT_BRANCH_LOCAL) != 0)
    return with_git_context("Failed to list branches");
  BranchIterPtr iter(raw);
  while (true) {
    git_reference* ref_raw = nullptr;
    git_branch_t type;
    int rc = git_branch_next(&ref_raw, &type, iter.get());
    // GIT_ITEROVER ends the list normally; any other failure drops the whole answer.
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) return with_git_context("Failed to read branch");
    RefPtr ref(ref_raw);
    const char* name = nullptr;
    if (git_branch_name(&name, ref.get()) != 0) return with_git_context("Invalid branch");
    if (name && base::is_valid_utf8(name)) result.branches.emplace_back(name);
  }
  // Drops any error left by the end of the iteration.
  git_error_clear();
  // Sorted byte-wise, so the order does not depend on libgit2's iteration.
  std::sort(result.branches.begin(), result.branches.end());
  return result;
}

}  // namespace vellora::git::builtin_git
