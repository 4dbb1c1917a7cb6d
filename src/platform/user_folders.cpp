// The per-user folders of an application identifier.
#include <cstdlib>

#include "base/user_folders.h"
#include "platform/platform.h"

namespace vellora::platform {

namespace {

// $HOME as it is set, "" when it is not.
std::string home_as_set() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

}  // namespace

std::string config_dir(const std::string& identifier) {
  return base::base_folder_or(base::kConfigFolder, home_as_set()) + "/" + identifier;
}
std::string data_dir(const std::string& identifier) {
  return base::base_folder_or(base::kDataFolder, home_as_set()) + "/" + identifier;
}
std::string cache_dir(const std::string& identifier) {
  return base::base_folder_or(base::kCacheFolder, home_as_set()) + "/" + identifier;
}

}  // namespace vellora::platform
