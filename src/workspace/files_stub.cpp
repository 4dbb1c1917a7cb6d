// Placeholder until the file commands land; delete this file when they do.
#include "base/not_built.h"
#include "workspace/files.h"

namespace vellora::workspace {
Result<std::vector<FileEntry>> read_dir(const std::string&) { throw NotBuilt(); }
Result<std::string> open_file(const std::string&) { throw NotBuilt(); }
Result<Unit> save_file(const std::string&, const std::string&) { throw NotBuilt(); }
Result<Unit> create_file(const std::string&) { throw NotBuilt(); }
Result<Unit> create_directory(const std::string&) { throw NotBuilt(); }
Result<Unit> rename_path(const std::string&, const std::string&) { throw NotBuilt(); }
Result<Unit> delete_path(const std::string&) { throw NotBuilt(); }
Result<std::vector<FileSnapshot>> file_snapshots(const std::vector<std::string>&) { throw NotBuilt(); }
Result<std::optional<std::string>> find_workspace(const std::string&) { throw NotBuilt(); }
Result<std::string> load_workspace(const std::string&) { throw NotBuilt(); }
Result<Unit> save_workspace(const std::string&, const std::string&) { throw NotBuilt(); }
Result<std::string> load_user_settings() { throw NotBuilt(); }
Result<Unit> save_user_settings(const std::string&) { throw NotBuilt(); }
Result<std::string> save_image_asset(const std::string&, const std::string&, const std::string&) {
  throw NotBuilt();
}
}  // namespace vellora::workspace
