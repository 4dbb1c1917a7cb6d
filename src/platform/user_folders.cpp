// The per-user folders of an application identifier.
#include "base/user_folders.h"
#include "platform/platform.h"

namespace vellora::platform {

namespace {

// The one home-folder rule of the whole program; "" when nothing names one.
std::string home() {
  return base::home_folder().value_or("");
}

}  // namespace

std::string config_dir(const std::string& identifier) {
  return base::base_folder_or(base::kConfigFolder, home()) + "/" + identifier;
}
std::string data_dir(const std::string& identifier) {
  return base::base_folder_or(base::kDataFolder, home()) + "/" + identifier;
}
std::string cache_dir(const std::string& identifier) {
  return base::base_folder_or(base::kCacheFolder, home()) + "/" + identifier;
}

}  // namespace vellora::platform
