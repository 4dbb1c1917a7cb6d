// The per-user base folders (configuration, data, cache, state) as the base-directory
// rules name them, and the identifier the application's own folders are named after.
// home_folder() is the one rule for finding the home folder, for every module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::base {

// Names the application's folder below each base folder; never changes between versions.
inline constexpr const char* kAppIdentifier = "app.vellora";

// A base folder: the variable that may name it and where it is under the home folder.
struct BaseFolder {
  const char* variable;
  const char* under_home;
};
inline constexpr BaseFolder kConfigFolder{"XDG_CONFIG_HOME", ".config"};
inline constexpr BaseFolder kDataFolder{"XDG_DATA_HOME", ".local/share"};
inline constexpr BaseFolder kCacheFolder{"XDG_CACHE_HOME", ".cache"};
inline constexpr BaseFolder kStateFolder{"XDG_STATE_HOME", ".local/state"};

// The variable's value when it is an absolute path; a relative value is ignored, as
// the base-directory rules say.
std::optional<std::string> base_folder_from_environment(const BaseFolder& folder);

// The variable's value when absolute, else `home` + "/" + the folder under the home
// folder, written as given (a "/" ending `home` is kept).
std::string base_folder_or(const BaseFolder& folder, std::string_view home);

// $HOME when set and not empty, else the home folder of the password database; none
// when neither names one.
std::optional<std::string> home_folder();

}  // namespace vellora::base
