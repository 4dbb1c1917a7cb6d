// Built-in provider: checkout and rebase onto a local branch, with the auto-stash around them.
#include <optional>

#include "base/utf8.h"
#include "git/builtin.h"
#include "git/libgit.h"

namespace vellora::git::builtin_git {
namespace {

// The stash this command made, identified by its commit so that only it is ever restored.
using MadeStash = std::optional<git_oid>;

// No stash is made when the flag is off or status lists no entries, counting untracked but not
// ignored files. The empty result later makes finish report autoStashApplied false and pop
// nothing.
Result<MadeStash> auto_stash(git_repository* repo, bool flag) {
  if (!flag) return MadeStash();
  git_status_options opts;
  git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
  opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  git_status_list* raw = nullptr;
  if (git_status_list_new(&raw, repo, &opts) != 0)
    return with_git_context("Failed to check status for auto-stash");
  StatusListPtr list(raw);
  if (git_status_list_entrycount(list.get()) == 0) return MadeStash();

  auto sig = fixed_signature();
  if (!sig) return Error{sig.error()};
  git_oid id;
  // Untracked files go into the stash too, matching what the status check above counted.
  int rc = git_stash_save(&id, repo, sig->get(), "vellora-auto-stash", GIT_STASH_INCLUDE_UNTRACKED);
  if (rc == GIT_ENOTFOUND) {  // nothing the stash could take: no entry made, none to pop
    git_error_clear();
    return MadeStash();
  }
  if (rc != 0) return with_git_context("Failed to create auto-stash");
  // The new stash commit's id is kept so that, before popping, it can be checked that refs/stash
  // still names this entry.
  return MadeStash(id);
}

// libgit2 reports a stash applied with conflicts as a success; name the paths instead.
std::string conflict_message(git_index* index) {
  // Builds e.g. "Failed to apply auto-stash: conflicts in a.md, b.md; the stash entry is kept".
  // With no readable conflict entry, or if the iterator cannot be made, it names "the index"
  // instead.
  std::string paths;
  git_index_conflict_iterator* raw = nullptr;
  if (git_index_conflict_iterator_new(&raw, index) == 0) {
    GitPtr<git_index_conflict_iterator, git_index_conflict_iterator_free> iter(raw);
    const git_index_entry *ancestor, *ours, *theirs;
    while (git_index_conflict_next(&ancestor, &ours, &theirs, iter.get()) == 0) {
      // A conflict may lack a side, as when one side deleted the file, so the first present of
      // ours, theirs and ancestor names it.
      const git_index_entry* e = ours ? ours : theirs ? theirs : ancestor;
      if (!e || !e->path) continue;
      paths += paths.empty() ? "" : ", ";
      paths += base::to_utf8_lossy(e->path);
    }
  }
  git_error_clear();
  return "Failed to apply auto-stash: conflicts in " +
         (paths.empty() ? std::string("the index") : paths) + "; the stash entry is kept";
}

// Applies the auto-stash and drops it only when it came back without conflicts; otherwise
// it stays in the stash list and the answer says why.
std::optional<std::string> pop_auto_stash(git_repository* repo, const git_oid& made) {
  git_oid top;
  // refs/stash names the newest entry. If it is missing, or another stash was pushed on top,
  // applying entry 0 would restore a different entry's changes, so nothing is applied.
  if (git_reference_name_to_id(&top, repo, "refs/stash") != 0 || !git_oid_equal(&top, &made)) {
    git_error_clear();
    return "Failed to apply auto-stash: the newest stash entry is not the auto-stash; nothing was "
           "restored";
  }
  git_stash_apply_options opts;
  git_stash_apply_options_init(&opts, GIT_STASH_APPLY_OPTIONS_VERSION);
  // SAFE checkout refuses to overwrite files changed since the stash, failing the apply instead.
  opts.checkout_options.checkout_strategy = GIT_CHECKOUT_SAFE;
  if (git_stash_apply(repo, 0, &opts) != 0)
    return with_git_context("Failed to apply auto-stash").message;

  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo) != 0)
    return with_git_context("Failed to apply auto-stash").message;
  IndexPtr index(raw);
  // The index is read again from disk so that the conflict entries the apply wrote are seen.
  if (git_index_read(index.get(), 0) != 0)
    return with_git_context("Failed to apply auto-stash").message;
  if (git_index_has_conflicts(index.get())) return conflict_message(index.get());
  // Drops entry 0, already checked to be this command's stash.
  if (git_stash_drop(repo, 0) != 0) return with_git_context("Failed to drop auto-stash").message;
  return std::nullopt;
}

GitOperationResult finish(git_repository* repo, const MadeStash& made) {
  // autoStashApplied is true whenever a stash was made, even when popping fails; the failure's
  // text goes in autoStashPopError.
  GitOperationResult result{"builtin", made.has_value(), std::nullopt};
  if (made) result.autoStashPopError = pop_auto_stash(repo, *made);
  return result;
}

}  // namespace

Result<GitOperationResult> checkout(const std::string& repo_path, const std::string& branch,
                                    bool flag) {
  auto repo = open_repository_or_error(repo_path);
  if (!repo) return Error{repo.error()};
  auto made = auto_stash(repo->get(), flag);
  if (!made) return Error{made.error()};

  // Only an existing local branch: a revision such as "main~1" would check out a tree and
  // then fail to move HEAD.
  const std::string ref_name = "refs/heads/" + branch;
  git_reference* ref_raw = nullptr;
  // Branch "main" becomes "refs/heads/main"; a name like "main~1" names no reference and fails
  // here.
  if (git_reference_lookup(&ref_raw, repo->get(), ref_name.c_str()) != 0)
    return with_git_context("Target branch not found");
  RefPtr ref(ref_raw);
  git_object* target_raw = nullptr;
  if (git_reference_peel(&target_raw, ref.get(), GIT_OBJECT_COMMIT) != 0)
    return with_git_context("Target branch not found");
  ObjectPtr target(target_raw);

  git_checkout_options opts;
  git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
  opts.checkout_strategy = GIT_CHECKOUT_SAFE;
  // The tree is checked out before HEAD moves, and SAFE refuses to overwrite local changes.
  // Setting HEAD to the ref name leaves it attached to the branch rather than detached.
  if (git_checkout_tree(repo->get(), target.get(), &opts) != 0)
    return with_git_context("Checkout failed");
  if (git_repository_set_head(repo->get(), ref_name.c_str()) != 0)
    return with_git_context("Failed to move HEAD");
  return finish(repo->get(), *made);
}

Result<GitOperationResult> rebase(const std::string& repo_path, const std::string& onto,
                                  bool flag) {
  auto repo = open_repository_or_error(repo_path);
  if (!repo) return Error{repo.error()};
  git_repository* r = repo->get();
  auto made = auto_stash(r, flag);
  if (!made) return Error{made.error()};

  const std::string ref_name = "refs/heads/" + onto;
  git_reference* ref_raw = nullptr;
  if (git_reference_lookup(&ref_raw, r, ref_name.c_str()) != 0)
    return with_git_context("Failed to resolve target branch");
  RefPtr ref(ref_raw);

  git_annotated_commit* upstream_raw = nullptr;
  // When no annotated commit comes from the ref, the ref name is resolved to an id; failing that,
  // onto is read as a hex object id.
  if (git_annotated_commit_from_ref(&upstream_raw, r, ref.get()) != 0) {
    git_error_clear();
    git_oid id;
    if (git_reference_name_to_id(&id, r, ref_name.c_str()) != 0 &&
        git_oid_fromstrn(&id, onto.c_str(), onto.size()) != 0)
      return with_git_context("Failed to parse rebase target");
    if (git_annotated_commit_lookup(&upstream_raw, r, &id) != 0)
      return with_git_context("Failed to find annotated commit");
  }
  AnnotatedPtr upstream(upstream_raw);

  git_rebase_options opts;
  git_rebase_options_init(&opts, GIT_REBASE_OPTIONS_VERSION);
  opts.checkout_options.checkout_strategy = GIT_CHECKOUT_SAFE;
  ::git_rebase* rebase_raw = nullptr;
  // With no branch given, the current HEAD is rebased, and with no onto, it is rebased onto the
  // upstream itself.
  if (git_rebase_init(&rebase_raw, r, nullptr, upstream.get(), nullptr, &opts) != 0)
    return with_git_context("Failed to start rebase");
  RebasePtr rb(rebase_raw);
  auto sig = fixed_signature();
  if (!sig) return Error{sig.error()};

  while (true) {
    git_rebase_operation* op = nullptr;
    int rc = git_rebase_next(&op, rb.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) {
      // The message is taken before the abort, whose calls could replace libgit2's last error; the
      // abort returns the repository to its state before the rebase.
      Error failed = with_git_context("Rebase failed");
      git_rebase_abort(rb.get());
      git_error_clear();
      return failed;
    }
    git_index* index_raw = nullptr;
    if (git_repository_index(&index_raw, r) != 0)
      return with_git_context("Failed to read index during rebase");
    IndexPtr index(index_raw);
    // A conflicting step aborts the whole rebase instead of leaving it half done.
    if (git_index_has_conflicts(index.get())) {
      git_rebase_abort(rb.get());
      git_error_clear();
      return make_error("Rebase stopped due to conflicts.");
    }
    git_oid committed;
    // A null author and message keep each original commit's own; the fixed signature is recorded
    // as committer.
    rc = git_rebase_commit(&committed, rb.get(), nullptr, sig->get(), nullptr, nullptr);
    if (rc == GIT_EAPPLIED) {  // the change is upstream already: skip the step, as git does
      git_error_clear();
      continue;
    }
    if (rc != 0) return with_git_context("Failed to commit rebase step");
  }
  git_error_clear();
  if (git_rebase_finish(rb.get(), nullptr) != 0)
    return with_git_context("Failed to finalize rebase");
  // The stash is popped only after the rebase has finished.
  return finish(r, *made);
}

}  // namespace vellora::git::builtin_git
