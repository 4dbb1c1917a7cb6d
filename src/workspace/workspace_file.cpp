// The workspace file ".vellora": finding it above a document, loading it with its
// folders made absolute, saving it with them made relative again.
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "base/fs.h"
#include "base/path.h"
#include "base/utf8.h"
#include "workspace/file_io.h"
#include "workspace/files.h"
#include "workspace/workspace_json.h"

namespace vellora::workspace {
namespace {

bool is_regular_file(const std::string& path) {
  struct stat st;
  return !base::has_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Absolute with links resolved, or the text itself when that cannot be had.
std::string canonical_or_self(const std::string& path) {
  if (base::has_nul(path)) return base::to_utf8_lossy(path);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  // A resolved path that is not UTF-8 would reach the page as another name.
  if (real && base::is_valid_utf8(real.get())) return std::string(real.get());
  return base::to_utf8_lossy(path);
}

// The folder the stored paths are relative to.
std::string base_folder(const std::string& workspace_file) {
  auto parent = base::path_parent(workspace_file);
  return parent ? *parent : "/";
}

}  // namespace

Result<std::optional<std::string>> find_workspace(const std::string& start_path) {
  std::optional<std::string> current = start_path;
  if (is_regular_file(start_path)) current = base::path_parent(start_path);
  // Each step drops one component of the text, so the walk ends at the root (or
  // at the empty path for a relative start).
  while (current) {
    std::string candidate = base::join_relative(*current, ".vellora");
    if (is_regular_file(candidate))
      return std::optional<std::string>(base::to_utf8_lossy(candidate));
    current = base::path_parent(*current);
  }
  return std::optional<std::string>();
}

Result<std::string> load_workspace(const std::string& path) {
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  if (!base::path_exists(path)) return make_error("Workspace file does not exist");
  auto text = read_file_text(path);
  if (!text) return make_error(text.error());
  auto data = read_workspace_data(*text);
  if (!data) return make_error("Invalid workspace file: " + data.error());
  const std::string base = base_folder(path);
  for (auto& folder : data->folders) {
    folder.relativePath = folder.path;
    folder.path = canonical_or_self(base::join_relative(base, folder.relativePath));
  }
  return write_workspace_compact(*data);
}

Result<Unit> save_workspace(const std::string& path, const std::string& data_text) {
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  auto data = read_workspace_data(data_text);
  if (!data) return make_error("Invalid workspace data: " + data.error());
  const std::string base = base_folder(path);
  for (auto& folder : data->folders) {
    if (!folder.relativePath.empty()) {
      folder.path = folder.relativePath;
    } else if (auto rest = base::path_below(folder.path, base)) {
      folder.path = rest->empty() ? "." : *rest;
    }
  }
  if (auto parent = base::path_parent(path)) {
    if (auto r = make_dirs(*parent); !r) return r;
  }
  return safe_save(path, write_workspace_pretty(*data));
}

}  // namespace vellora::workspace
