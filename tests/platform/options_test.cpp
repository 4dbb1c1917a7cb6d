// The run's options from the environment: one read, and the test hooks' files only
// under automation.
#include "platform/options.h"

#include <gtest/gtest.h>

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
                                                    {"VELLORA_TEST_DIALOGS", "/t/a"}};
  auto plain = read_options(env_of(hooks));
  EXPECT_FALSE(plain.automation);
  EXPECT_EQ(plain.event_log + plain.render_log + plain.dialog_log + plain.opener_log +
                plain.dialog_answers,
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
