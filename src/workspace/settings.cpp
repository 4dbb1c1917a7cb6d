// The user settings file: "settings.json" in the per-user configuration folder
// ($XDG_CONFIG_HOME, else ~/.config) under the application identifier. The core
// stores and answers the page's text unchanged.
#include "base/fs.h"
#include "base/path.h"
#include "workspace/file_io.h"
#include "workspace/files.h"
#include "workspace/user_folders.h"

namespace vellora::workspace {

Result<std::string> load_user_settings() {
  auto folder = settings_folder();
  if (!folder) return folder;
  std::string file = base::join_relative(*folder, "settings.json");
  if (!base::path_exists(file)) return std::string("{}");
  return read_file_text(file);
}

Result<Unit> save_user_settings(const std::string& settings) {
  auto folder = settings_folder();
  if (!folder) return make_error(folder.error());
  if (auto r = make_dirs(*folder); !r) return r;
  return safe_save(base::join_relative(*folder, "settings.json"), settings);
}

}  // namespace vellora::workspace
