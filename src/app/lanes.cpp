/*
 * Maps each page command to its lane and lists the lanes with their thread counts. lane_of scans
 * the fixed table linearly.
 */
#include "app/lanes.h"

#include <string_view>
#include <utility>

namespace vellora::app {

namespace {

// Every lane named here is one that command_lanes lists.
constexpr std::pair<std::string_view, std::string_view> kLaneOf[] = {
    {"open_file", "files"},          {"save_file", "files"},
    {"create_file", "files"},        {"create_directory", "files"},
    {"rename_path", "files"},        {"delete_path", "files"},
    {"read_dir", "files"},           {"file_snapshots", "files"},
    {"find_workspace", "files"},     {"load_workspace", "files"},
    {"save_workspace", "files"},     {"load_user_settings", "files"},
    {"save_user_settings", "files"}, {"save_image_asset", "files"},
    {"parse_markdown", "preview"},   {"get_knowledge_graph", "graph"},
    {"resolve_wikilink", "links"},   {"get_backlinks", "links"},
    {"search_workspace", "search"},  {"git_capabilities", "git"},
    {"git_repo_root", "git"},        {"git_status", "git"},
    {"git_branch_list", "git"},      {"git_checkout", "git"},
    {"git_rebase", "git"},           {"git_commit", "git"},
    {"git_commit_history", "git"},   {"git_file_diff", "git"},
};

}  // namespace

std::vector<platform::Lane> command_lanes() {
  // The second member is the lane's thread count, "files" first, as the header describes.
  return {{"files", 1}, {"git", 1}, {"preview", 3}, {"graph", 2}, {"links", 2}, {"search", 2}};
}

std::string lane_of(const std::string& command) {
  for (auto [name, lane] : kLaneOf)
    if (name == command) return std::string(lane);
  // An unknown name is serialized with the file commands.
  return "files";
}

}  // namespace vellora::app
