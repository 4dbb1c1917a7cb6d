// The workspace file's JSON form: a strict reader whose messages and positions are
// the ones the page shows ("missing field `folders` at line 3 column 1"), and the
// writers of the file (two-space pretty form) and of the command answer (compact).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace vellora::workspace {

struct WorkspaceFolder {
  std::string path;
  std::string relativePath;
};

struct WorkspaceData {
  std::string name;
  std::vector<WorkspaceFolder> folders;
  // Opaque to the core. Held with object members in byte order of their keys; a
  // key given twice keeps its last value.
  std::optional<nlohmann::json> session;
};

// Reads `text` as one WorkspaceData (an object, or an array of its three fields),
// nesting at most 127 levels. The error is the reader's message with its position.
Result<WorkspaceData> read_workspace_data(std::string_view text);

// Two-space indentation, no line feed after the closing brace.
std::string write_workspace_pretty(const WorkspaceData& data);

// No white space between tokens.
std::string write_workspace_compact(const WorkspaceData& data);

}  // namespace vellora::workspace
