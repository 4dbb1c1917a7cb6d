// Built-in provider: stage the selected paths (deletions too) and commit the whole index.
#include <algorithm>

#include "base/fs.h"
#include "base/path.h"
#include "git/builtin.h"
#include "git/libgit.h"

namespace vellora::git::builtin_git {
namespace {

// The index takes paths relative to the root with "/" between components; anything else
// would name a file outside the working tree.
std::optional<std::string> index_path(std::string path, std::string& refusal) {
  // Backslashes become slashes first, so "notes\a.md" is staged as "notes/a.md" and "..\x" is
  // refused like "../x".
  std::replace(path.begin(), path.end(), '\\', '/');
  // The first component runs up to the first slash, or is the whole path when there is none; only
  // a whole "." or ".." is refused, so "..notes/a.md" passes.
  auto first = path.substr(0, path.find('/'));
  if (path.empty()) {
    refusal = "empty path";
  } else if (path[0] == '/') {
    refusal = "path must be relative to the repository root";
  } else if (first == "." || first == "..") {
    refusal = "path must not begin with \".\" or \"..\"";
  } else if (base::has_nul(path)) {
    refusal = base::nul_path_error();
  } else {
    return path;
  }
  return std::nullopt;
}

Result<IndexPtr> open_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo) != 0) return with_git_context("Failed to open index");
  return IndexPtr(raw);
}

}  // namespace

Result<Unit> commit(const std::string& repo_path, const std::string& message,
                    const std::vector<std::string>& paths) {
  auto repo = open_repository_or_error(repo_path);
  if (!repo) return Error{repo.error()};
  git_repository* r = repo->get();
  // Checked after the repository opens, so a bad repository path is reported before an empty
  // selection.
  if (paths.empty()) return make_error("Select at least one file for commit.");
  auto root = repo_root_path(r);
  if (!root) return Error{root.error()};

  auto index = open_index(r);
  if (!index) return Error{index.error()};
  for (const auto& selected : paths) {
    std::string refusal;
    auto rel = index_path(selected, refusal);
    bool exists = rel && base::path_exists(base::join_path(*root, *rel));
    // A refused path is probed as given only to choose the wording, e.g. "Failed to stage file
    // ../x: path must not begin with ...".
    if (!rel) exists = base::path_exists(base::join_path(*root, selected));
    const std::string context =
        exists ? "Failed to stage file " + selected : "Failed to stage deletion for " + selected;
    if (!rel) return make_error(context + ": " + refusal);
    // A path present on disk is added; a missing one is removed from the index, which stages its
    // deletion.
    int rc = exists ? git_index_add_bypath(index->get(), rel->c_str())
                    : git_index_remove_bypath(index->get(), rel->c_str());
    if (rc != 0) return with_git_context(context);
  }
  if (git_index_write(index->get()) != 0) return with_git_context("Failed to write index");
  index->reset();
  index = open_index(r);
  if (!index) return Error{index.error()};

  git_oid tree_id;
  if (git_index_write_tree(&tree_id, index->get()) != 0)
    return with_git_context("Failed to write commit tree");
  git_tree* tree_raw = nullptr;
  if (git_tree_lookup(&tree_raw, r, &tree_id) != 0)
    return with_git_context("Failed to find commit tree");
  TreePtr tree(tree_raw);
  auto sig = fixed_signature();
  if (!sig) return Error{sig.error()};

  // On a repository with no commits HEAD cannot be resolved, so parent stays empty and an initial
  // commit with no parents is made; the error that failure left is cleared below.
  ObjectPtr parent;
  git_reference* head_raw = nullptr;
  if (git_repository_head(&head_raw, r) == 0) {
    RefPtr head(head_raw);
    git_object* peeled = nullptr;
    if (git_reference_peel(&peeled, head.get(), GIT_OBJECT_COMMIT) == 0) parent.reset(peeled);
  }
  git_error_clear();

  git_oid id;
  const ::git_commit* parents[1] = {reinterpret_cast<const ::git_commit*>(parent.get())};
  // Passing "HEAD" makes libgit2 move the checked-out branch to the new commit; the one signature
  // serves as both author and committer.
  if (git_commit_create(&id, r, "HEAD", sig->get(), sig->get(), nullptr, message.c_str(),
                        tree.get(), parent ? 1 : 0, parent ? parents : nullptr) != 0)
    return with_git_context(parent ? "Failed to create commit" : "Failed to create initial commit");
  return Unit{};
}

}  // namespace vellora::git::builtin_git
