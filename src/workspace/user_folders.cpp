#include "workspace/user_folders.h"

#include "base/path.h"
#include "base/user_folders.h"

namespace vellora::workspace {
namespace {

// <base folder>/app.vellora; without a home folder only the variable can name it.
Result<std::string> user_folder(const base::BaseFolder& folder) {
  if (auto set = base::base_folder_from_environment(folder))
    return base::join_relative(*set, base::kAppIdentifier);
  auto home = base::home_folder();
  if (!home) return make_error("unknown path");
  return base::join_relative(base::join_relative(*home, folder.under_home), base::kAppIdentifier);
}

}  // namespace

Result<std::string> settings_folder() {
  return user_folder(base::kConfigFolder);
}

Result<std::string> state_folder() {
  return user_folder(base::kStateFolder);
}

}  // namespace vellora::workspace
