// The page's typed command map (ui/src/platform/commands.ts) names exactly the
// dispatcher's commands, so a command added or renamed on one side fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "commands/dispatch.h"

namespace {

// The keys of `export type Commands = { ... };`, one per line at two spaces.
std::set<std::string> page_command_names(const std::string& text) {
  std::set<std::string> names;
  const auto start = text.find("export type Commands = {");
  if (start == std::string::npos) return names;
  const auto end = text.find("\n};", start);
  std::istringstream body(text.substr(start, end - start));
  const std::regex key(R"(^  ([A-Za-z_][A-Za-z0-9_]*): )");
  std::string line;
  std::smatch m;
  while (std::getline(body, line))
    if (std::regex_search(line, m, key)) names.insert(m[1]);
  return names;
}

}  // namespace

TEST(CommandMap, PageNamesEqualTheDispatcherTable) {
  std::ifstream in(std::string(VELLORA_SOURCE_DIR) + "/ui/src/platform/commands.ts");
  ASSERT_TRUE(in) << "ui/src/platform/commands.ts not found";
  std::stringstream text;
  text << in.rdbuf();
  const auto page = page_command_names(text.str());

  std::set<std::string> core;
  for (auto name : vellora::commands::kCommandNames) core.insert(std::string(name));

  for (const auto& n : core)
    EXPECT_TRUE(page.count(n)) << n << " is missing from the page's command map";
  for (const auto& n : page)
    EXPECT_TRUE(core.count(n)) << n << " is in the page's map but not a command";
  EXPECT_EQ(page.size(), core.size());
}
