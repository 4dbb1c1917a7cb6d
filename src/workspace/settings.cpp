// The user settings file: "settings.json" in the per-user configuration folder
// ($XDG_CONFIG_HOME, else ~/.config) under the application identifier. The core
// stores and answers the page's text unchanged.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/fs.h"
#include "workspace/file_io.h"
#include "workspace/files.h"
#include "workspace/path_text.h"

namespace vellora::workspace {
namespace {

constexpr const char* kAppId = "app.vellora";

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home);
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

Result<std::string> settings_folder() {
  // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return path_join(xdg, kAppId);
  auto home = home_folder();
  if (!home) return make_error("unknown path");
  return path_join(path_join(*home, ".config"), kAppId);
}

}  // namespace

Result<std::string> load_user_settings() {
  auto folder = settings_folder();
  if (!folder) return folder;
  std::string file = path_join(*folder, "settings.json");
  if (!base::path_exists(file)) return std::string("{}");
  return read_file_text(file);
}

Result<Unit> save_user_settings(const std::string& settings) {
  auto folder = settings_folder();
  if (!folder) return make_error(folder.error());
  if (auto r = make_dirs(*folder); !r) return r;
  return safe_save(path_join(*folder, "settings.json"), settings);
}

}  // namespace vellora::workspace
