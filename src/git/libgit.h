// RAII owners for libgit2 objects and the one way a library failure becomes our message.
#pragma once

#include <git2.h>

#include <memory>
#include <string>

#include "base/result.h"

namespace vellora::git {

template <class T, void (*Free)(T*)>
struct GitDeleter {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
template <class T, void (*Free)(T*)>
using GitPtr = std::unique_ptr<T, GitDeleter<T, Free>>;

using RepoPtr = GitPtr<git_repository, git_repository_free>;
using RefPtr = GitPtr<git_reference, git_reference_free>;
using ObjectPtr = GitPtr<git_object, git_object_free>;
using IndexPtr = GitPtr<git_index, git_index_free>;
using TreePtr = GitPtr<git_tree, git_tree_free>;
using CommitPtr = GitPtr<struct ::git_commit, git_commit_free>;
using SignaturePtr = GitPtr<git_signature, git_signature_free>;
using StatusListPtr = GitPtr<git_status_list, git_status_list_free>;
using BranchIterPtr = GitPtr<git_branch_iterator, git_branch_iterator_free>;
using AnnotatedPtr = GitPtr<git_annotated_commit, git_annotated_commit_free>;
using RebasePtr = GitPtr<struct ::git_rebase, git_rebase_free>;

// Initialises the library once per process; every entry point calls it first.
void ensure_libgit2();

// `context`, ": " and the trimmed message of the library's last error (the context alone
// when there is no message), clearing that error.
Error with_git_context(const std::string& context);

// Discovers the nearest repository enclosing `start` (crossing file systems) and opens it.
// On failure the library's last error is set and nullptr is returned.
RepoPtr open_repository(const std::string& start);

// open_repository, its failure worded "Failed to discover repository: ...".
Result<RepoPtr> open_repository_or_error(const std::string& start);

// The working folder (with its closing "/"), else the parent of the repository folder.
Result<std::string> repo_root_path(git_repository* repo);

// The fixed identity every built-in commit, rebase step and stash is signed with.
Result<SignaturePtr> fixed_signature();

// The short name of HEAD's reference, or "HEAD" when HEAD cannot be read or the name is
// not valid UTF-8.
std::string head_shorthand(git_repository* repo);

}  // namespace vellora::git
