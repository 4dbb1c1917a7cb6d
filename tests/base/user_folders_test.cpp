// The base folders: an absolute variable wins, a relative one is ignored, and each
// caller's home folder is used as written.
#include "base/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace vellora::base;

namespace {

// Sets or clears a variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(UserFolders, VariableOrHome) {
  ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
  ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
  ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  ScopedEnv state("XDG_STATE_HOME", "");
  EXPECT_EQ(base_folder_from_environment(kConfigFolder), "/tmp/cfg");
  EXPECT_EQ(base_folder_from_environment(kDataFolder), std::nullopt);
  EXPECT_EQ(base_folder_from_environment(kCacheFolder), std::nullopt);
  EXPECT_EQ(base_folder_from_environment(kStateFolder), std::nullopt);

  EXPECT_EQ(base_folder_or(kConfigFolder, "/home/u"), "/tmp/cfg");
  EXPECT_EQ(base_folder_or(kDataFolder, "/home/u"), "/home/u/.local/share");
  EXPECT_EQ(base_folder_or(kCacheFolder, "/home/u/"), "/home/u//.cache");
  EXPECT_EQ(base_folder_or(kStateFolder, ""), "/.local/state");
}

TEST(UserFolders, HomeFromVariableElsePasswordDatabase) {
  {
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(home_folder(), "/home/someone");
  }
  ScopedEnv home("HOME", "");
  // The test account has an entry with a home folder.
  const auto found = home_folder();
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->empty());
}
