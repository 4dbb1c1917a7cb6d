#include "commands/writers.h"

namespace vellora::commands {
namespace {
template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}
}  // namespace

Json to_json(const workspace::FileEntry& e) {
  return Json{{"name", e.name}, {"path", e.path}, {"is_dir", e.is_dir}};
}

Json to_json(const workspace::FileSnapshot& s) {
  return Json{{"path", s.path},
              {"exists", s.exists},
              {"modifiedMs", opt(s.modifiedMs)},
              {"content", opt(s.content)}};
}

Json to_json(const workspace::SearchResult& r) {
  return Json{{"path", r.path}, {"name", r.name}, {"snippet", r.snippet}, {"line", r.line}};
}

Json to_json(const workspace::KnowledgeGraph& g) {
  Json nodes = Json::array();
  for (const auto& n : g.nodes) nodes.push_back(Json{{"id", n.id}, {"name", n.name}, {"path", n.path}});
  Json links = Json::array();
  for (const auto& l : g.links) links.push_back(Json{{"source", l.source}, {"target", l.target}});
  return Json{{"nodes", std::move(nodes)}, {"links", std::move(links)}};
}

Json to_json(const git::GitCapabilities& c) {
  return Json{{"systemGitAvailable", c.systemGitAvailable},
              {"builtInAvailable", c.builtInAvailable},
              {"activeProvider", c.activeProvider},
              {"fallbackReason", opt(c.fallbackReason)}};
}

Json to_json(const git::GitStatus& s) {
  Json files = Json::array();
  for (const auto& f : s.files)
    files.push_back(Json{{"path", f.path}, {"status", f.status}, {"staged", f.staged}});
  return Json{{"currentBranch", s.currentBranch}, {"files", std::move(files)}};
}

Json to_json(const git::BranchList& b) {
  return Json{{"currentBranch", b.currentBranch}, {"branches", b.branches}};
}

Json to_json(const git::GitOperationResult& r) {
  return Json{{"providerUsed", r.providerUsed},
              {"autoStashApplied", r.autoStashApplied},
              {"autoStashPopError", opt(r.autoStashPopError)}};
}

Json to_json(const git::CommitInfo& c) {
  return Json{{"hash", c.hash}, {"author", c.author}, {"date", c.date}, {"message", c.message}};
}

std::string write_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vellora::commands
