// Placeholder until search and links land; delete this file when they do.
#include "base/not_built.h"
#include "workspace/links.h"

namespace vellora::workspace {
Result<std::vector<SearchResult>> search_workspace(const std::vector<std::string>&,
                                                   const std::string&) {
  throw NotBuilt();
}
Result<std::optional<std::string>> resolve_wikilink(const std::string&, const std::string&) {
  throw NotBuilt();
}
Result<std::vector<FileEntry>> get_backlinks(const std::string&, const std::string&) {
  throw NotBuilt();
}
Result<KnowledgeGraph> get_knowledge_graph(const std::string&) { throw NotBuilt(); }
}  // namespace vellora::workspace
