/*
 * Wraps libgit2 for the built-in provider. Every opener first initialises the library once. A
 * failure becomes a message by reading and then clearing the library's last error, so
 * with_git_context must run right after the failing call, before any other library call can
 * replace that error. Owned objects come back in the GitPtr types, which free them on scope exit.
 */
#include "git/libgit.h"

#include <mutex>

#include "base/fs.h"
#include "base/utf8.h"
#include "git/trimmed.h"

namespace vellora::git {

void ensure_libgit2() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

Error with_git_context(const std::string& context) {
  const git_error* e = git_error_last();
  // The lossy conversion means a message that is not UTF-8 still yields readable text.
  std::string message = e && e->message ? trimmed(base::to_utf8_lossy(e->message)) : "";
  // Clearing the error stops a later failure that sets no message from repeating this one.
  git_error_clear();
  if (message.empty()) return make_error(context);
  return make_error(context + ": " + message);
}

RepoPtr open_repository(const std::string& start) {
  ensure_libgit2();
  if (base::has_nul(start)) {
    // A NUL would silently cut the path at the C boundary. The error is set as the library sets
    // its own, so open_repository_or_error words it the same way.
    git_error_set_str(GIT_ERROR_INVALID, base::nul_path_error().c_str());
    return nullptr;
  }
  git_buf found = GIT_BUF_INIT;
  if (git_repository_discover(&found, start.c_str(), 1, nullptr) != 0) {
    git_buf_dispose(&found);
    return nullptr;
  }
  git_repository* repo = nullptr;
  int rc = git_repository_open(&repo, found.ptr);
  git_buf_dispose(&found);
  if (rc != 0) return nullptr;
  return RepoPtr(repo);
}

Result<RepoPtr> open_repository_or_error(const std::string& start) {
  auto repo = open_repository(start);
  if (!repo) return with_git_context("Failed to discover repository");
  return repo;
}

Result<std::string> repo_root_path(git_repository* repo) {
  if (const char* workdir = git_repository_workdir(repo)) return std::string(workdir);
  std::string path = git_repository_path(repo) ? git_repository_path(repo) : "";
  while (!path.empty() && path.back() == '/') path.pop_back();
  // For a bare repository at "/srv/r.git/", the trailing slash is stripped and the root is the
  // parent "/srv". For "/.git" the slash sits at index 0, so the root is "/".
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return make_error("Failed to determine repository root");
  if (slash == 0) return std::string("/");
  return path.substr(0, slash);
}

Result<SignaturePtr> fixed_signature() {
  git_signature* sig = nullptr;
  if (git_signature_now(&sig, "Vellora", "vellora@localhost") != 0)
    return with_git_context("Failed to create signature");
  return SignaturePtr(sig);
}

std::string head_shorthand(git_repository* repo) {
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo) != 0) {
    // A HEAD that cannot be read, such as an unborn branch, is expected here. Clearing the error
    // keeps it from surfacing in a later with_git_context.
    git_error_clear();
    return "HEAD";
  }
  RefPtr head(raw);
  const char* name = git_reference_shorthand(head.get());
  if (!name || !base::is_valid_utf8(name)) return "HEAD";
  return name;
}

}  // namespace vellora::git
