// The run's options from the environment: one read, and the test hooks' files only
// under automation.
#include "platform/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

using vellora::platform::read_options;

namespace {

auto env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

}  // namespace

TEST(Options, TestHooksOnlyUnderAutomation) {
  const std::map<std::string, std::string> hooks = {{"VELLORA_TEST_EVENT_LOG", "/t/e"},
                                                    {"VELLORA_TEST_RENDER_LOG", "/t/r"},
                                                    {"VELLORA_TEST_DIALOG_LOG", "/t/d"},
                                                    {"VELLORA_TEST_OPENER_LOG", "/t/o"},
                                                    {"VELLORA_TEST_DIALOGS", "/t/a"},
                                                    {"VELLORA_UPDATER_ENDPOINT", "https://u"},
                                                    {"VELLORA_UPDATER_PUBKEY", "KEY"},
                                                    {"VELLORA_UPDATER_CA_FILE", "/t/ca"},
                                                    {"VELLORA_UPDATER_CURRENT_VERSION", "1.0.8"}};
  auto plain = read_options(env_of(hooks));
  EXPECT_FALSE(plain.automation);
  EXPECT_EQ(plain.event_log + plain.render_log + plain.dialog_log + plain.opener_log +
                plain.dialog_answers,
            "");
  EXPECT_FALSE(plain.updater.enabled);
  EXPECT_EQ(plain.updater.endpoint + plain.updater.pubkey + plain.updater.ca_file +
                plain.updater.current_version,
            "");

  auto with = hooks;
  with["VELLORA_AUTOMATION"] = "1";
  auto automated = read_options(env_of(with));
  EXPECT_TRUE(automated.automation);
  EXPECT_EQ(automated.event_log, "/t/e");
  EXPECT_EQ(automated.render_log, "/t/r");
  EXPECT_EQ(automated.dialog_log, "/t/d");
  EXPECT_EQ(automated.opener_log, "/t/o");
  EXPECT_EQ(automated.dialog_answers, "/t/a");
  EXPECT_TRUE(automated.updater.enabled);
  EXPECT_EQ(automated.updater.endpoint, "https://u");
  EXPECT_EQ(automated.updater.pubkey, "KEY");
  EXPECT_EQ(automated.updater.ca_file, "/t/ca");
  EXPECT_EQ(automated.updater.current_version, "1.0.8");
}

TEST(Options, TheRunningVersionsOverrideHoldsForOneRun) {
  setenv("VELLORA_AUTOMATION", "1", 1);
  setenv("VELLORA_UPDATER_CURRENT_VERSION", "1.0.8", 1);
  EXPECT_EQ(vellora::platform::read_process_options().updater.current_version, "1.0.8");
  // A program started again after an update runs as its own version.
  EXPECT_EQ(getenv("VELLORA_UPDATER_CURRENT_VERSION"), nullptr);
  EXPECT_EQ(vellora::platform::read_process_options().updater.current_version, "");
  unsetenv("VELLORA_AUTOMATION");
}

TEST(Options, SwitchesAreExactlyOneAndEmptyIsUnset) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}, {"11", false}};
  for (const auto& c : cases) {
    auto o = read_options(env_of({{"VELLORA_AUTOMATION", c.value},
                                  {"VELLORA_DEVTOOLS", c.value},
                                  {"VELLORA_CONSOLE", c.value}}));
    EXPECT_EQ(o.automation, c.on) << c.value;
    EXPECT_EQ(o.devtools, c.on) << c.value;
    EXPECT_EQ(o.console, c.on) << c.value;
  }
  EXPECT_FALSE(read_options(env_of({{"VELLORA_COMPOSITING", ""}})).compositing);
  EXPECT_EQ(read_options(env_of({{"VELLORA_COMPOSITING", "auto"}})).compositing, "auto");
  EXPECT_EQ(read_options(env_of({{"VELLORA_BENCH_READY_FILE", "/r"}})).bench_ready_file, "/r");
}
