#include "workspace/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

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

// $<variable>/app.vellora, else ~/<fallback>/app.vellora. A relative value is
// ignored, as the base-directory rules say.
Result<std::string> user_folder(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return path_join(xdg, kAppId);
  auto home = home_folder();
  if (!home) return make_error("unknown path");
  return path_join(path_join(*home, fallback), kAppId);
}

}  // namespace

Result<std::string> settings_folder() { return user_folder("XDG_CONFIG_HOME", ".config"); }

Result<std::string> state_folder() { return user_folder("XDG_STATE_HOME", ".local/state"); }

}  // namespace vellora::workspace
