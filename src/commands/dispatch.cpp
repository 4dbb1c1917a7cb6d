/*
 * Routes a named command call to its body and answers with exactly one Reply holding an ok flag
 * and JSON text. dispatch() and dispatch_bytes() find the entry in kTable by name, and run()
 * builds the Args and calls the body, which reads its keys and calls the workspace, markdown or
 * git function. from() and from_fixed() turn that Result into the reply, and run() turns any
 * exception into an error reply.
 */
#include "commands/dispatch.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "commands/args.h"
#include "commands/writers.h"
#include "git/git.h"
#include "markdown/markdown.h"
#include "workspace/files.h"
#include "workspace/links.h"

namespace vellora::commands {
namespace {

template <class T>
Reply ok(const T& value) {
  // A success reply carries the value as serialised by to_json_text for its type.
  return Reply{true, to_json_text(value)};
}

// A body's Result as the reply; `fixed` replaces a Unit success by a fixed text.
template <class T>
Reply from(const Result<T>& r) {
  if (!r.ok()) return error_reply(r.error());
  return ok(*r);
}
// For bodies that only succeed or fail: a fixed text such as "ok" stands in for the empty Unit.
Reply from_fixed(const Result<Unit>& r, const char* fixed) {
  if (!r.ok()) return error_reply(r.error());
  return ok(std::string_view(fixed));
}

using Body = Reply (*)(const Args&);

// One command: the name it is called by, and a captureless lambda held as a plain function
// pointer.
struct Entry {
  std::string_view name;
  Body body;
};

namespace ws = vellora::workspace;
namespace g = vellora::git;

// Arguments are read in table order: the first failing reader names its key.
const Entry kTable[] = {
    {"parse_markdown",
     [](const Args& a) { return ok(markdown::parse_markdown(a.text("content"))); }},
    {"open_file", [](const Args& a) { return from(ws::open_file(a.text("path"))); }},
    {"save_file",
     [](const Args& a) {
       // Reading each key in its own statement fixes the order; within one call's argument list
       // C++ leaves the evaluation order unspecified, so a call missing both keys could name
       // either one.
       auto path = a.text("path");
       auto content = a.text("content");
       return from_fixed(ws::save_file(path, content), "File saved successfully");
     }},
    {"create_file",
     [](const Args& a) { return from_fixed(ws::create_file(a.text("path")), "ok"); }},
    {"create_directory",
     [](const Args& a) { return from_fixed(ws::create_directory(a.text("path")), "ok"); }},
    {"rename_path",
     [](const Args& a) {
       auto old_path = a.text("oldPath");
       auto new_path = a.text("newPath");
       return from_fixed(ws::rename_path(old_path, new_path), "ok");
     }},
    {"delete_path",
     [](const Args& a) { return from_fixed(ws::delete_path(a.text("path")), "ok"); }},
    {"read_dir", [](const Args& a) { return from(ws::read_dir(a.text("path"))); }},
    {"file_snapshots",
     [](const Args& a) { return from(ws::file_snapshots(a.text_list("paths"))); }},
    {"find_workspace", [](const Args& a) { return from(ws::find_workspace(a.text("startPath"))); }},
    {"load_workspace", [](const Args& a) { return from(ws::load_workspace(a.text("path"))); }},
    {"save_workspace",
     [](const Args& a) {
       auto path = a.text("path");
       auto data = a.text("data");
       return from_fixed(ws::save_workspace(path, data), "ok");
     }},
    {"load_user_settings", [](const Args&) { return from(ws::load_user_settings()); }},
    {"save_user_settings",
     [](const Args& a) { return from_fixed(ws::save_user_settings(a.text("settings")), "ok"); }},
    {"save_image_asset",
     [](const Args& a) {
       auto dir = a.text("targetDir");
       auto name = a.text("filename");
       auto data = a.text("base64Data");
       return from(ws::save_image_asset(dir, name, data));
     }},
    {"search_workspace",
     [](const Args& a) {
       auto paths = a.text_list("paths");
       auto query = a.text("query");
       return from(ws::search_workspace(paths, query));
     }},
    {"resolve_wikilink",
     [](const Args& a) {
       auto name = a.text("name");
       auto root = a.text("workspaceRoot");
       return from(ws::resolve_wikilink(name, root));
     }},
    {"get_backlinks",
     [](const Args& a) {
       auto file = a.text("filePath");
       auto root = a.text("workspaceRoot");
       return from(ws::get_backlinks(file, root));
     }},
    {"get_knowledge_graph",
     [](const Args& a) { return from(ws::get_knowledge_graph(a.text("workspaceRoot"))); }},
    {"git_capabilities",
     [](const Args& a) {
       // Both keys are optional, so this body only fails on a present value that is not a string.
       auto repo = a.opt_text("repoPath");
       auto provider = a.opt_text("provider");
       return from(g::git_capabilities(repo, provider));
     }},
    {"git_repo_root", [](const Args& a) { return from(g::git_repo_root(a.text("filePath"))); }},
    {"git_status",
     [](const Args& a) {
       auto repo = a.text("repoPath");
       auto provider = a.opt_text("provider");
       return from(g::git_status(repo, provider));
     }},
    {"git_branch_list",
     [](const Args& a) {
       auto repo = a.text("repoPath");
       auto provider = a.opt_text("provider");
       return from(g::git_branch_list(repo, provider));
     }},
    {"git_checkout",
     [](const Args& a) {
       auto repo = a.text("repoPath");
       auto branch = a.text("branch");
       auto provider = a.opt_text("provider");
       // An absent or null autoStash reaches the git body as an empty optional.
       auto stash = a.opt_flag("autoStash");
       return from(g::git_checkout(repo, branch, provider, stash));
     }},
    {"git_rebase",
     [](const Args& a) {
       auto repo = a.text("repoPath");
       auto onto = a.text("ontoBranch");
       auto provider = a.opt_text("provider");
       auto stash = a.opt_flag("autoStash");
       return from(g::git_rebase(repo, onto, provider, stash));
     }},
    {"git_commit",
     [](const Args& a) {
       auto repo = a.text("repoPath");
       auto message = a.text("message");
       auto paths = a.text_list("selectedPaths");
       auto provider = a.opt_text("provider");
       return from(g::git_commit(repo, message, paths, provider));
     }},
    {"git_commit_history",
     [](const Args& a) {
       auto repo = a.text("repoPath");
       // A negative or fractional limit is rejected before the git body runs.
       auto limit = a.u64("limit");
       auto provider = a.opt_text("provider");
       return from(g::git_commit_history(repo, limit, provider));
     }},
    {"git_file_diff",
     [](const Args& a) {
       auto repo = a.text("repoPath");
       auto file = a.text("filePath");
       auto provider = a.opt_text("provider");
       return from(g::git_file_diff(repo, file, provider));
     }},
};

// Linear scan over the table; the first entry with the name wins.
const Entry* lookup(std::string_view name) {
  for (const auto& e : kTable)
    if (e.name == name) return &e;
  return nullptr;
}

Reply not_found(std::string_view name) {
  return error_reply("Command " + std::string(name) + " not found");
}

template <class MakeArgs>
Reply run(const Entry& e, MakeArgs make_args) {
  // Every call answers exactly once: whatever a body lets slip becomes an error reply.
  try {
    // Args is built inside the try, so exceptions thrown while building the arguments are caught
    // too.
    return e.body(make_args());
  } catch (const ArgError& err) {
    // Argument rejections keep their exact text; other exceptions get the command name in front,
    // so a NotBuilt thrown under open_file answers "open_file failed: not built yet".
    return error_reply(err.what());
  } catch (const std::exception& err) {
    return error_reply(std::string(e.name) + " failed: " + err.what());
  } catch (...) {
    // A non-standard exception carries no message, so only the command name is given.
    return error_reply(std::string(e.name) + " failed");
  }
}

}  // namespace

// The build stops unless the table has as many entries as kCommandNames has names.
static_assert(std::size(kTable) == kCommandNames.size());

Reply error_reply(std::string_view message) {
  return Reply{false, to_json_text(message)};
}

bool is_command(std::string_view name) {
  return lookup(name) != nullptr;
}

// An unknown name answers "Command <name> not found" without reading the arguments.
Reply dispatch(std::string_view name, std::string_view args_json) {
  const Entry* e = lookup(name);
  if (e == nullptr) return not_found(name);
  return run(*e, [&] { return Args(e->name, args_json); });
}

// The bytes are never read, and every keyed reader rejects such a call, so only a body that reads
// no key, such as load_user_settings, can succeed.
Reply dispatch_bytes(std::string_view name, std::string_view /*bytes*/) {
  const Entry* e = lookup(name);
  if (e == nullptr) return not_found(name);
  return run(*e, [&] { return Args::bytes_payload(e->name); });
}

}  // namespace vellora::commands
