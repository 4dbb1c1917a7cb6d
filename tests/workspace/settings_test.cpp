/*
 * Tests that user settings are read and written as raw text at a path built from XDG_CONFIG_HOME,
 * or from HOME/.config when that variable is unset, relative or empty. They run both directly and
 * through the command dispatcher. The fixture points both variables into a fresh temp folder
 * before each test, so every write lands inside it. Missing settings load as "{}" without creating
 * anything, and OS failures come back as the system's text with the error number in parentheses.
 */
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "fs_helpers.h"
#include "workspace/files.h"

using namespace vellora::workspace;
using vellora::testing::slurp;
using vellora::testing::TempDir;

namespace {

// Points the settings folder at a temp folder for one test.
class SettingsTest : public ::testing::Test {
 protected:
  // Runs before each test once t_ exists; overwrite 1 replaces whatever a previous test left in
  // either variable.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (t_ / "config").c_str(), 1);
    ::setenv("HOME", (t_ / "home").c_str(), 1);
  }
  // Where the settings file lands while XDG_CONFIG_HOME is absolute.
  std::string file() const { return t_ / "config/app.vellora/settings.json"; }
  TempDir t_;
};

}  // namespace

TEST_F(SettingsTest, FirstStartAnswersEmptyObjectAndCreatesNothing) {
  auto r = load_user_settings();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "{}");
  // An empty listing of the whole temp folder shows that loading creates neither the folder nor
  // the file.
  EXPECT_TRUE(vellora::testing::names_in(t_.path()).empty());
}

// Invalid JSON and the empty string must round-trip byte for byte, so saving neither parses nor
// reformats the text.
TEST_F(SettingsTest, StoredUnchanged) {
  for (const std::string& text : {std::string("{\n  \"theme\": \"dark\"\n}"),
                                  std::string("not json at all"), std::string("")}) {
    ASSERT_TRUE(save_user_settings(text).ok());
    EXPECT_EQ(slurp(file()), text);
    EXPECT_EQ(*load_user_settings(), text) << "an empty file answers empty, not {}";
  }
  // One entry after three saves shows no temporary or backup file is left beside settings.json.
  EXPECT_EQ(vellora::testing::names_in(t_ / "config/app.vellora"),
            std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsTest, HomeConfigWhenXdgIsUnsetOrRelative) {
  // nullptr means unset the variable; a relative path and an empty string must fall back to HOME
  // the same way.
  for (const char* xdg : {static_cast<const char*>(nullptr), "relative/dir", ""}) {
    if (xdg)
      ::setenv("XDG_CONFIG_HOME", xdg, 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(save_user_settings("{\"a\":1}").ok());
    EXPECT_EQ(slurp(t_ / "home/.config/app.vellora/settings.json"), "{\"a\":1}");
    // Clearing home between rounds makes each round prove its own write.
    std::filesystem::remove_all(t_ / "home");
  }
}

TEST_F(SettingsTest, FolderAsSettingsFileFails) {
  t_.mkdir("config/app.vellora/settings.json");
  EXPECT_EQ(load_user_settings().error(), "Is a directory (os error 21)");
  EXPECT_EQ(save_user_settings("{}").error(), "Is a directory (os error 21)");
}

TEST_F(SettingsTest, SettingsFolderBlockedByAFile) {
  t_.write("config/app.vellora", "a file");
  // Creating the settings folder fails because a regular file already holds its name.
  EXPECT_EQ(save_user_settings("{}").error(), "File exists (os error 17)");
}

TEST_F(SettingsTest, AnswerThroughTheDispatcher) {
  // The reply is JSON, so the loaded settings text comes back quoted and escaped.
  EXPECT_EQ(vellora::commands::dispatch("load_user_settings", "{}").json, R"("{}")");
  EXPECT_EQ(
      vellora::commands::dispatch("save_user_settings", R"({"settings":"{\"x\":true}"})").json,
      R"("ok")");
  EXPECT_EQ(vellora::commands::dispatch("load_user_settings", "{}").json, R"("{\"x\":true}")");
}
