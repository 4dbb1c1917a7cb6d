// The folder walks behind search, backlinks, wikilinks and the graph: each real folder is
// entered once, however many links reach it, and a file too large to be a note is never
// read into memory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fs_helpers.h"
#include "support/peak_memory.h"
#include "workspace/links.h"
#include "workspace/note_links.h"
#include "workspace/walk.h"

using vellora::testing::listing;
using vellora::testing::TempDir;

namespace ws = vellora::workspace;

namespace {

// Everything the four walking commands answer for `root`, as one comparable value.
struct Answers {
  std::vector<std::string> nodes;
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> backlinks;
  std::vector<std::pair<std::string, uint64_t>> hits;
  std::vector<std::string> resolved;
  bool operator==(const Answers&) const = default;
};

Answers answers_of(const std::string& root, const std::string& hub,
                   const std::vector<std::string>& names) {
  Answers a;
  auto g = ws::get_knowledge_graph(root);
  EXPECT_TRUE(g.ok());
  if (g.ok()) {
    for (const auto& n : g->nodes) a.nodes.push_back(n.id);
    for (const auto& l : g->links) a.links.emplace_back(l.source, l.target);
  }
  auto b = ws::get_backlinks(hub, root);
  EXPECT_TRUE(b.ok());
  if (b.ok())
    for (const auto& e : *b) a.backlinks.push_back(e.path);
  auto s = ws::search_workspace({root}, "needle");
  EXPECT_TRUE(s.ok());
  if (s.ok())
    for (const auto& h : *s) a.hits.emplace_back(h.path, h.line);
  for (const auto& name : names) {
    auto r = ws::resolve_wikilink(name, root);
    EXPECT_TRUE(r.ok());
    a.resolved.push_back(r.ok() && r->has_value() ? **r : "(none)");
  }
  return a;
}

// Real folders L0 .. L<levels-1> side by side, each but the last holding two links, "a" and
// "b", to the next: the walk from L0 meets the last level by 2^(levels-1) paths. Each level
// holds a note that links to the next level's note and to the hub in L0, and the last one a
// link back to L0 (an ancestor).
class LinkGraph {
 public:
  explicit LinkGraph(int levels) : levels_(levels) {
    t_.write("L0/hub.md", "the hub, needle\n");
    for (int i = 0; i < levels; ++i) {
      t_.write(level(i) + "/note-" + std::to_string(i) + ".md",
               "# " + std::to_string(i) + "\n[[note-" + std::to_string(i + 1) +
                   "]] and [[hub]], a needle\n");
      if (i + 1 < levels) {
        t_.link(level(i) + "/a", "../" + level(i + 1));
        t_.link(level(i) + "/b", "../" + level(i + 1));
      }
    }
    t_.link(level(levels - 1) + "/up", "../L0");
  }

  std::string root() const { return t_ / "L0"; }
  std::string hub() const { return t_ / "L0/hub.md"; }

  // Leaves in each folder only the link the system lists first: the same tree without the
  // repeated links.
  void drop_repeated_links() {
    for (int i = 0; i + 1 < levels_; ++i) {
      const auto names = listing(t_ / level(i));
      const bool a_first =
          std::find(names.begin(), names.end(), "a") < std::find(names.begin(), names.end(), "b");
      ASSERT_EQ(::unlink((t_ / (level(i) + (a_first ? "/b" : "/a"))).c_str()), 0);
    }
  }

 private:
  static std::string level(int i) { return "L" + std::to_string(i); }
  TempDir t_{"walks"};
  int levels_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each file the walk reports, as the real folder that holds it and its name: a folder
// listed twice would report a pair twice.
class ListedTwice : public ws::WalkVisitor {
 public:
  void file(const ws::DirEntry& entry) override {
    ++files;
    const std::string folder = entry.path.substr(0, entry.path.size() - entry.name.size());
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return;
    if (!seen_.emplace(st.st_dev, st.st_ino, entry.name).second) ++twice;
  }
  size_t files = 0, twice = 0;

 private:
  std::set<std::tuple<dev_t, ino_t, std::string>> seen_;
};

}  // namespace

TEST(Walks, ALinkGraphAnswersWhatThePlainTreeAnswersAtOnce) {
  // 22 levels: 2^21 paths to the last one, minutes of walking when each path was entered.
  constexpr int kLevels = 22;
  LinkGraph graph(kLevels);
  const std::vector<std::string> names = {"note-0", "note-21", "hub", "nowhere"};
  const auto start = std::chrono::steady_clock::now();
  const Answers linked = answers_of(graph.root(), graph.hub(), names);
  EXPECT_LT(seconds_since(start), 5.0) << "the walks must not depend on the number of paths";

  EXPECT_EQ(linked.nodes.size(), kLevels + 1u);
  EXPECT_EQ(linked.links.size(), 2u * kLevels - 1);  // the last note's next does not exist
  EXPECT_EQ(linked.backlinks.size(), size_t{kLevels});
  EXPECT_EQ(linked.hits.size(), kLevels + 1u);
  EXPECT_EQ(linked.resolved.back(), "(none)");
  EXPECT_NE(linked.resolved[1], "(none)");

  graph.drop_repeated_links();
  EXPECT_EQ(answers_of(graph.root(), graph.hub(), names), linked);
}

TEST(Walks, EachRealFolderIsListedOnceWhateverTheLinksReach) {
  // Links to a large real folder outside the workspace, twice, to one of its subfolders, and
  // to the folder that holds the workspace: each folder they reach is walked once, under the
  // first path met. (A link to the root of the file system is the same case, larger.)
  TempDir t("walks");
  t.write("ws/note.md", "[[note]] needle\n");
  t.write("beside/other.md", "other\n");
  t.link("ws/usr", "/usr");
  t.link("ws/usr-again", "/usr");
  t.link("ws/share", "/usr/share");
  t.link("ws/outer", t.path());
  const auto start = std::chrono::steady_clock::now();
  ListedTwice walk;
  ws::walk_tree(t / "ws", walk);
  EXPECT_GT(walk.files, 1000u);
  EXPECT_EQ(walk.twice, 0u);
  // A name found nowhere walks it all, and ends.
  auto r = ws::resolve_wikilink("no note is named this 7f3a", t / "ws");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_LT(seconds_since(start), 60.0);
}

TEST(Walks, ANoteTooLargeToReadIsSkippedNeverRead) {
  TempDir t("walks");
  t.write("hub.md", "the hub\n");
  // Sparse files cost no disk: the text at their start, zeros after it.
  const struct {
    const char* name;
    off_t size;
    bool read;
  } notes[] = {
      {"edge.md", off_t{ws::kMaxNoteBytes}, true},
      {"over.md", off_t{ws::kMaxNoteBytes} + 1, false},
      {"huge.md", off_t{4} << 30, false},
  };
  for (const auto& n : notes)
    ASSERT_EQ(::truncate(t.write(n.name, "[[hub]] needle\n").c_str(), n.size), 0) << n.name;

  // The note at the bound is read (with its lower-cased copy); nothing near 4 GiB is.
  const double mib = vellora::testing::peak_mib([&] {
    auto hits = ws::search_workspace({t.path(), t / "huge.md", t / "over.md"}, "needle");
    ASSERT_TRUE(hits.ok());
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ((*hits)[0].name, "edge.md");

    auto back = ws::get_backlinks(t / "hub.md", t.path());
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].name, "edge.md");

    // Unread notes stay nodes, without links.
    auto g = ws::get_knowledge_graph(t.path());
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->nodes.size(), 4u);
    ASSERT_EQ(g->links.size(), 1u);
    EXPECT_EQ(g->links[0].source, t / "edge.md");
    EXPECT_EQ(g->links[0].target, t / "hub.md");

    // A name is matched without reading the file, as an image's is.
    auto r = ws::resolve_wikilink("huge", t.path());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->value_or("(none)"), t / "huge.md");
  });
  EXPECT_LT(mib, 16.0 * (ws::kMaxNoteBytes >> 20));
}
