// JSON forms of the command records: members in their documented order, compact.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "git/types.h"
#include "workspace/types.h"

namespace vellora::commands {

using Json = nlohmann::ordered_json;

Json to_json(const workspace::FileEntry& e);
Json to_json(const workspace::FileSnapshot& s);
Json to_json(const workspace::SearchResult& r);
Json to_json(const workspace::KnowledgeGraph& g);
Json to_json(const git::GitCapabilities& c);
Json to_json(const git::GitStatus& s);
Json to_json(const git::BranchList& b);
Json to_json(const git::GitOperationResult& r);
Json to_json(const git::CommitInfo& c);

template <class T>
Json to_json_list(const std::vector<T>& items) {
  Json a = Json::array();
  for (const auto& i : items) a.push_back(to_json(i));
  return a;
}

// Compact JSON text; any invalid UTF-8 that slipped through is replaced, never thrown on.
std::string write_compact(const Json& value);

}  // namespace vellora::commands
