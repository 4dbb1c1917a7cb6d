// The four commands through the dispatcher: argument keys and the JSON they answer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "fs_helpers.h"

using vellora::testing::TempDir;

using nlohmann::json;
using vellora::commands::dispatch;

TEST(LinkCommands, AnswerThroughTheDispatcher) {
  TempDir t;
  t.write("Plan.md", "The Agenda [[Idea]]\n");
  t.write("Idea.md", "back to [[Plan]]\n");
  const json root = t.path();

  // search_workspace takes a list of roots and matches regardless of case, since "agenda" finds
  // "Agenda". Each hit gives the path, the file name, the matching line without its newline, and a
  // line number counted from 1.
  auto r = dispatch("search_workspace", json{{"paths", {t.path()}}, {"query", "agenda"}}.dump());
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "[{\"path\":" + json(t / "Plan.md").dump() +
                        ",\"name\":\"Plan.md\",\"snippet\":\"The Agenda [[Idea]]\",\"line\":1}]");

  r = dispatch("resolve_wikilink", json{{"name", "Idea"}, {"workspaceRoot", root}}.dump());
  EXPECT_EQ(r.json, json(t / "Idea.md").dump());
  // An unresolved name is not an error: the answer is ok with JSON null.
  r = dispatch("resolve_wikilink", json{{"name", "None"}, {"workspaceRoot", root}}.dump());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.json, "null");

  // Backlinks are the files linking to Plan.md, given in the same name, path and is_dir form as
  // read_dir entries.
  r = dispatch("get_backlinks", json{{"filePath", t / "Plan.md"}, {"workspaceRoot", root}}.dump());
  EXPECT_EQ(r.json, "[{\"name\":\"Idea.md\",\"path\":" + json(t / "Idea.md").dump() +
                        ",\"is_dir\":false}]");
  // An empty file path fails with a JSON-quoted message.
  r = dispatch("get_backlinks", json{{"filePath", ""}, {"workspaceRoot", root}}.dump());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.json, "\"Invalid file path\"");

  r = dispatch("get_knowledge_graph", json{{"workspaceRoot", root}}.dump());
  ASSERT_TRUE(r.ok) << r.json;
  const json g = json::parse(r.json);
  // The first 17 characters fix the key order: "nodes" comes first, and each node starts with
  // "id".
  EXPECT_EQ(r.json.substr(0, 17), "{\"nodes\":[{\"id\":\"");  // keys in their declared order
  ASSERT_EQ(g["nodes"].size(), 2u);
  EXPECT_EQ(g["links"].size(), 2u);
  r = dispatch("get_knowledge_graph", json{{"workspaceRoot", t / "Plan.md"}}.dump());
  EXPECT_EQ(r.json, "\"Invalid workspace root\"");
}
