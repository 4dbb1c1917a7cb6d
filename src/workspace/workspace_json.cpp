// The workspace file's schema on the strict reader: WorkspaceData holds a name, its
// folders (each a path and a relative path) and the page's opaque session.
#include "workspace/workspace_json.h"

#include "base/json_reader.h"
#include "base/json_text.h"

namespace vellora::workspace {
namespace {

using Field = base::StrictJsonReader::Field;

WorkspaceFolder folder(base::StrictJsonReader& r) {
  WorkspaceFolder f;
  std::vector<Field> fields{{"path", true, [&] { f.path = r.text_value(); }},
                            {"relativePath", true, [&] { f.relativePath = r.text_value(); }}};
  r.record("WorkspaceFolder", fields);
  return f;
}

WorkspaceData data(base::StrictJsonReader& r) {
  WorkspaceData d;
  std::vector<Field> fields{
      {"name", true, [&] { d.name = r.text_value(); }},
      {"folders", true, [&] { r.sequence([&] { d.folders.push_back(folder(r)); }); }},
      {"session", false, [&] { d.session = r.null_or_value(); }}};
  r.record("WorkspaceData", fields);
  return d;
}

nlohmann::ordered_json record_json(const WorkspaceData& data) {
  nlohmann::ordered_json folders = nlohmann::ordered_json::array();
  for (const auto& f : data.folders)
    folders.push_back(nlohmann::ordered_json{{"path", f.path}, {"relativePath", f.relativePath}});
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = data.name;
  out["folders"] = std::move(folders);
  // The session's members come out of its sorted map in key order.
  if (data.session) out["session"] = nlohmann::ordered_json(*data.session);
  return out;
}

}  // namespace

Result<WorkspaceData> read_workspace_data(std::string_view text) {
  WorkspaceData d;
  auto read = base::read_strict_json(text, [&](base::StrictJsonReader& r) { d = data(r); });
  if (!read) return Error{read.error()};
  return d;
}

std::string write_workspace_pretty(const WorkspaceData& data) {
  return base::json_text(record_json(data), 2);
}

std::string write_workspace_compact(const WorkspaceData& data) {
  return base::json_text(record_json(data));
}

}  // namespace vellora::workspace
