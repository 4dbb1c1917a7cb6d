// The command table: the 28 names the page may call, their argument readers and the
// reply convention. The platform hands every page call that is not one of its own
// services here; nothing else reaches the command bodies.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vellora::commands {

// ok: `json` is the compact JSON value of the body's result.
// !ok: `json` is the error message as a JSON string; the page rejects with its text.
struct Reply {
  bool ok;
  std::string json;
};

// One call with JSON arguments (normally an object; anything else counts as having
// no members). A name outside the table answers "Command NAME not found".
Reply dispatch(std::string_view name, std::string_view args_json);

// One call whose payload is raw bytes: every keyed argument reader rejects it.
Reply dispatch_bytes(std::string_view name, std::string_view bytes);

// True when `name` is one of the 28 commands, compared byte for byte.
bool is_command(std::string_view name);

inline constexpr std::array<std::string_view, 28> kCommandNames = {
    "parse_markdown",     "open_file",          "save_file",           "create_file",
    "create_directory",   "rename_path",        "delete_path",         "read_dir",
    "file_snapshots",     "find_workspace",     "load_workspace",      "save_workspace",
    "load_user_settings", "save_user_settings", "save_image_asset",    "search_workspace",
    "resolve_wikilink",   "get_backlinks",      "get_knowledge_graph", "git_capabilities",
    "git_repo_root",      "git_status",         "git_branch_list",     "git_checkout",
    "git_rebase",         "git_commit",         "git_commit_history",  "git_file_diff",
};

// The error reply for a message: the text as a JSON string.
Reply error_reply(std::string_view message);

}  // namespace vellora::commands
