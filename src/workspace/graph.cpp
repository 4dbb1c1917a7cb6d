// get_knowledge_graph: the ".md" notes under a root and the wikilinks between them.
#include <sys/stat.h>

#include <functional>
#include <unordered_map>

#include "base/fs.h"
#include "base/utf8.h"
#include "workspace/links.h"
#include "workspace/note_links.h"
#include "workspace/walk.h"

namespace vellora::workspace {
namespace {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// One walk gives both the notes and, for every stem, the first file that has it:
// the file a walk of its own for that stem would find first, since every walk of
// the root meets the files in the same order.
class GraphCollector : public WalkVisitor {
 public:
  struct Note {
    std::string path;       // as the system names it, to read it
    std::string path_text;  // as answered
  };

  void file(const DirEntry& entry) override {
    std::string text = base::to_utf8_lossy(entry.path);
    const std::string_view stem = link_stem(entry.name);
    if (extension_of(entry.name) == std::string_view("md")) {
      // An entry's stem is never empty, so "" here means it is not text.
      nodes.push_back(GraphNode{text, stem.empty() ? "Untitled" : std::string(stem), text});
      notes.push_back(Note{entry.path, text});
    }
    first_by_stem.try_emplace(std::string(stem), std::move(text));
  }

  std::vector<GraphNode> nodes;
  std::vector<Note> notes;
  std::unordered_map<std::string, std::string, StringHash, std::equal_to<>> first_by_stem;
};

// The notes below `folder`, in walk order, with the stem index of every file met on
// the same walk.
void collect_markdown_files(const std::string& folder, GraphCollector& collected) {
  walk_tree(folder, collected);
}

}  // namespace

Result<KnowledgeGraph> get_knowledge_graph(const std::string& workspace_root) {
  struct stat st;
  if (base::has_nul(workspace_root) || ::stat(workspace_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return make_error("Invalid workspace root");

  GraphCollector collected;
  collect_markdown_files(workspace_root, collected);

  KnowledgeGraph graph;
  std::string text;
  for (const auto& note : collected.notes) {
    if (!read_whole_file(note.path, text) || !base::is_valid_utf8(text)) continue;
    for_each_wikilink(text, [&](std::string_view name) {
      const auto found = collected.first_by_stem.find(name);
      if (found != collected.first_by_stem.end())
        graph.links.push_back(GraphLink{note.path_text, found->second});
    });
  }
  graph.nodes = std::move(collected.nodes);
  return graph;
}

}  // namespace vellora::workspace
