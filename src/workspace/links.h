// Full-text search, wikilink resolution, backlinks and the knowledge graph: walks
// over workspace folders. Every function answers its value or an error text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "workspace/types.h"

namespace vellora::workspace {

Result<std::vector<SearchResult>> search_workspace(const std::vector<std::string>& paths,
                                                   const std::string& query);
Result<std::optional<std::string>> resolve_wikilink(const std::string& name,
                                                    const std::string& workspace_root);
Result<std::vector<FileEntry>> get_backlinks(const std::string& file_path,
                                             const std::string& workspace_root);
Result<KnowledgeGraph> get_knowledge_graph(const std::string& workspace_root);

}  // namespace vellora::workspace
