/*
 * Tests get_knowledge_graph, which walks a workspace root, makes a node for each .md note and a
 * link for each [[wikilink]] that resolves to a file. graph_of fails the test on an error and then
 * returns an empty graph. links_by_own_walks rebuilds the expected links by resolving each link
 * with a separate find_files_by_stem walk, and checks that resolve_wikilink agrees. The tests fix
 * which files become nodes, which link texts count, and that the single-walk graph matches
 * per-link resolution on a random tree.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "fs_helpers.h"
#include "workspace/links.h"
#include "workspace/note_links.h"
#include "workspace/walk.h"

using vellora::testing::TempDir;

namespace ws = vellora::workspace;

namespace {

ws::KnowledgeGraph graph_of(const std::string& root) {
  auto r = ws::get_knowledge_graph(root);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? *r : ws::KnowledgeGraph{};
}

// The graph's links as each link resolved by a walk of its own would give them.
std::vector<std::pair<std::string, std::string>> links_by_own_walks(const ws::KnowledgeGraph& g,
                                                                    const std::string& root) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string text;
  for (const auto& node : g.nodes) {
    // Notes that cannot be read or are not valid UTF-8 add no links, as in the graph itself.
    if (!ws::read_whole_file(node.path, text) || !vellora::base::is_valid_utf8(text)) continue;
    ws::for_each_wikilink(text, [&](std::string_view name) {
      std::vector<std::string> found;
      ws::find_files_by_stem(root, std::string(name), found);
      // Only the first file the stem search finds becomes the target; a name that finds nothing
      // adds no link.
      if (!found.empty()) out.emplace_back(node.id, found.front());
      auto resolved = ws::resolve_wikilink(std::string(name), root);
      // resolve_wikilink's answer, or "" when it fails or finds nothing, must equal that first
      // match.
      EXPECT_EQ(resolved.ok() && resolved->has_value() ? **resolved : "",
                found.empty() ? "" : found.front());
    });
  }
  return out;
}

}  // namespace

TEST(KnowledgeGraph, InvalidRoot) {
  TempDir t;
  // A file, a missing path and an empty string all give the same message.
  for (const std::string& root : {t.write("f.md"), t / "missing", std::string()}) {
    auto r = ws::get_knowledge_graph(root);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Invalid workspace root");
  }
}

TEST(KnowledgeGraph, NodesAreDotMdNotes) {
  TempDir t;
  // Of these, only Plan.md, a.b.md and sub/Deep.md become nodes. ".MD", ".markdown", ".txt", the
  // bare ".md", files under .git, node_modules and target, and a name that is not UTF-8 are all
  // left out.
  for (const char* n : {"Plan.md", "Plan.MD", "Plan.markdown", "Plan.txt", ".md", "a.b.md",
                        "sub/Deep.md", ".git/G.md", "node_modules/N.md", "target/T.md", "\xFF.md"})
    t.write(n);
  const auto g = graph_of(t.path());
  std::vector<std::pair<std::string, std::string>> nodes;
  for (const auto& n : g.nodes) {
    // A node's name is its file name without the final ".md", so "a.b.md" gives "a.b"; its id is
    // its path.
    EXPECT_EQ(n.id, n.path);
    nodes.emplace_back(n.name, n.path);
  }
  // Nodes are sorted before comparing, since the walk order is not fixed.
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(nodes, (std::vector<std::pair<std::string, std::string>>{
                       {"Deep", t / "sub/Deep.md"},
                       {"Plan", t / "Plan.md"},
                       {"a.b", t / "a.b.md"},
                   }));
}

TEST(KnowledgeGraph, LinksFollowTheNoteText) {
  TempDir t;
  const std::string plan = t.write("Plan.md", "[[Plan]] me\n");
  t.write("x]y.md");
  t.write("Other.txt");
  t.write("\xFF.png");  // not UTF-8: no node and no target, whatever links to it
  const struct {
    std::string text;
    std::vector<std::string> targets;
  } cases[] = {
      {"[[Plan]] [[Plan]]\n```\n[[Plan]]\n```\n", {plan, plan, plan}},
      {"[[Plan|alias]] [[Missing]]", {}},
      {"end [[Pl\nan]]", {}},
      {"[[x]y]] and [[Other]]", {t / "x]y.md", t / "Other.txt"}},
      {"[[]]", {}},
      {"[[Plan]] \xFF", {}},  // not UTF-8: a node without links
  };
  // Each case rewrites sub/note.md and rebuilds the graph. Targets come in text order with
  // repeats, including a link inside a code fence. The alias form, a link split by a newline and
  // an empty name give nothing. A target can be any file found by stem, such as x]y.md or
  // Other.txt, even though neither is a node.
  for (const auto& c : cases) {
    const std::string note = t.write("sub/note.md", c.text);
    const auto g = graph_of(t.path());
    std::vector<std::string> got;
    for (const auto& l : g.links)
      if (l.source == note) got.push_back(l.target);
    EXPECT_EQ(got, c.targets) << c.text;
    bool has_node = false;
    for (const auto& n : g.nodes) has_node |= n.id == note;
    EXPECT_TRUE(has_node);
  }
  // The self link, and a target that is no node.
  t.write("sub/note.md", "[[Other]]");
  const auto g = graph_of(t.path());
  // After the loop there are two links: Plan.md's link to itself, and the note's link to
  // Other.txt.
  ASSERT_EQ(g.links.size(), 2u);
  for (const auto& l : g.links)
    EXPECT_EQ(l.target, l.source == plan ? plan : t / "Other.txt") << l.source;
}

// A seeded tree with duplicate stems in many extensions, skipped folders, folder
// links (a cycle and a sibling), CRLF and non-UTF-8 notes: the graph built from one
// walk answers what resolving every link with its own walk answers.
TEST(KnowledgeGraph, OneWalkEqualsAWalkPerLink) {
  TempDir t;
  // A fixed seed makes the random tree the same on every run.
  std::mt19937 rng(20261216);
  const std::vector<std::string> stems = {"Plan", "plan",  "Ideas", "Été",      "日記",
                                          "a.b",  "Index", "x]y",   "Road map", "Z"};
  const std::vector<std::string> exts = {".md",       ".md",  ".md", ".txt",
                                         ".markdown", ".png", ".MD", ""};
  const std::vector<std::string> dirs = {"",        "a/",      "a/b/",  "a/b/c/",
                                         "d/",      "d/e/",    ".git/", "node_modules/x/",
                                         "target/", "Target/", "f g/"};
  auto pick = [&](const auto& v) { return v[rng() % v.size()]; };
  // Each of the 200 files gets a random stem, sometimes with a digit suffix, a random extension
  // and a random folder, so stems repeat across extensions and folders. Link names sometimes get a
  // "1". Lines end in CRLF or a space, and about one note in twenty gets a trailing 0xC0 byte that
  // makes it invalid UTF-8.
  for (int i = 0; i < 200; ++i) {
    const std::string name =
        pick(stems) + (rng() % 3 == 0 ? std::to_string(rng() % 4) : "") + pick(exts);
    std::string text;
    const int links = rng() % 9;
    for (int k = 0; k < links; ++k) {
      text +=
          "line " + std::to_string(k) + " [[" + pick(stems) + (rng() % 4 == 0 ? "1" : "") + "]]";
      text += rng() % 3 == 0 ? "\r\n" : " ";
    }
    if (rng() % 20 == 0) text += "\xC0";
    t.write(pick(dirs) + name, text);
  }
  // "up" and "root" point back toward the root and form cycles, while "sibling" is a second path
  // into d.
  t.link("a/b/c/up", "../..");
  t.link("d/e/root", "../..");
  t.link("sibling", "d");
  const auto g = graph_of(t.path());
  // The minimum counts make sure the random tree produced enough nodes and links for the
  // comparison to matter.
  ASSERT_GT(g.nodes.size(), 40u);
  ASSERT_GT(g.links.size(), 100u);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& l : g.links) got.emplace_back(l.source, l.target);
  // The lists are compared in order, so the graph's links must follow node order and then text
  // order.
  EXPECT_EQ(got, links_by_own_walks(g, t.path()));
}
