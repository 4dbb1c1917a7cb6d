// Records answered by the file, workspace, search and link commands. Plain data; the
// command layer writes them as JSON with their members in the order declared here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellora::workspace {

struct FileEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
};

struct FileSnapshot {
  std::string path;
  bool exists = false;
  std::optional<uint64_t> modifiedMs;
  std::optional<std::string> content;  // valid UTF-8 whenever present
};

struct SearchResult {
  std::string path;
  std::string name;
  std::string snippet;
  uint64_t line = 0;
};

struct GraphNode {
  std::string id;
  std::string name;
  std::string path;
};

struct GraphLink {
  std::string source;
  std::string target;
};

struct KnowledgeGraph {
  std::vector<GraphNode> nodes;
  std::vector<GraphLink> links;
};

}  // namespace vellora::workspace
