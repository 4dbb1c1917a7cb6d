// get_knowledge_graph: the ".md" notes under a root and the wikilinks between them.
#include <sys/stat.h>

#include <functional>
#include <unordered_map>

#include "base/fs.h"
#include "base/path.h"
#include "base/utf8.h"
#include "workspace/links.h"
#include "workspace/note_links.h"
#include "workspace/walk.h"

namespace vellora::workspace {
namespace {

// One walk gives both the notes and, for every stem, the first file that has it:
// the file a walk of its own for that stem would find first, since every walk of
// the root meets the files in the same order.
class GraphCollector : public WalkVisitor {
 public:
  struct File {
    std::string path;       // as the system names it, to read it
    std::string path_text;  // as answered
    bool note = false;
  };

  void file(const DirEntry& entry) override {
    files.push_back(File{entry.path, base::to_utf8_lossy(entry.path),
                         base::extension_of(entry.name) == std::string_view("md")});
  }

  std::vector<File> files;
};

}  // namespace

Result<KnowledgeGraph> get_knowledge_graph(const std::string& workspace_root) {
  struct stat st;
  if (base::has_nul(workspace_root) || ::stat(workspace_root.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return make_error("Invalid workspace root");

  GraphCollector collected;
  walk_tree(workspace_root, collected);
  const auto& files = collected.files;

  // Stems are looked up by view into the paths, which stay put once the walk is done.
  std::unordered_map<std::string_view, size_t> first_by_stem;
  first_by_stem.reserve(files.size());
  KnowledgeGraph graph;
  std::vector<size_t> notes;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string_view stem = link_stem(files[i].path);
    first_by_stem.try_emplace(stem, i);
    if (!files[i].note) continue;
    notes.push_back(i);
    // An entry's stem is never empty, so "" here means it is not text.
    graph.nodes.push_back(GraphNode{
        files[i].path_text, stem.empty() ? "Untitled" : std::string(stem), files[i].path_text});
  }

  // Links as file numbers first, so the texts are copied once into a list of the right size.
  std::vector<std::pair<size_t, size_t>> links;
  std::string text;
  for (size_t note : notes) {
    if (!read_whole_file(files[note].path, text) || !base::is_valid_utf8(text)) continue;
    for_each_wikilink(text, [&](std::string_view name) {
      const auto found = first_by_stem.find(name);
      if (found != first_by_stem.end()) links.emplace_back(note, found->second);
    });
  }
  graph.links.reserve(links.size());
  for (auto [from, to] : links)
    graph.links.push_back(GraphLink{files[from].path_text, files[to].path_text});
  return graph;
}

}  // namespace vellora::workspace
