// The file commands: folder listing, reading and writing documents, creating,
// renaming and deleting, snapshots for change detection, the workspace file, the
// user settings file and pasted image assets. Every function answers its value or
// the error text the page shows; none throws.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "workspace/types.h"

namespace vellora::workspace {

Result<std::vector<FileEntry>> read_dir(const std::string& path);

Result<std::string> open_file(const std::string& path);
// Success reply: "File saved successfully" (written by the command layer).
Result<Unit> save_file(const std::string& path, const std::string& content);
Result<Unit> create_file(const std::string& path);
Result<Unit> create_directory(const std::string& path);
Result<Unit> rename_path(const std::string& old_path, const std::string& new_path);
Result<Unit> delete_path(const std::string& path);

Result<std::vector<FileSnapshot>> file_snapshots(const std::vector<std::string>& paths);

Result<std::optional<std::string>> find_workspace(const std::string& start_path);
// The WorkspaceData as compact JSON text.
Result<std::string> load_workspace(const std::string& path);
Result<Unit> save_workspace(const std::string& path, const std::string& data);

Result<std::string> load_user_settings();
Result<Unit> save_user_settings(const std::string& settings);

// Answers "assets/" followed by the stored file name.
Result<std::string> save_image_asset(const std::string& target_dir, const std::string& filename,
                                     const std::string& base64_data);

}  // namespace vellora::workspace
