/*
 * Resolves the per-user base folders and the home folder from environment variables, falling back
 * to fixed subpaths of home and to the password database.
 */
#include "base/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vellora::base {

std::optional<std::string> base_folder_from_environment(const BaseFolder& folder) {
  const char* value = std::getenv(folder.variable);
  if (value && value[0] == '/') return std::string(value);
  return std::nullopt;
}

std::string base_folder_or(const BaseFolder& folder, std::string_view home) {
  if (auto set = base_folder_from_environment(folder)) return *set;
  return std::string(home) + "/" + folder.under_home;
}

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home);
  // A lookup that fails, including one whose record does not fit this fixed buffer, leaves no home
  // folder.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

}  // namespace vellora::base
