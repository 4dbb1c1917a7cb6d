// read_dir: one folder's subfolders and document files for the file tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fs.h"
#include "base/path.h"
#include "base/utf8.h"
#include "workspace/files.h"

namespace vellora::workspace {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_document_name(std::string_view name) {
  return ends_with(name, ".md") || ends_with(name, ".markdown") || ends_with(name, ".txt");
}

// A folder by the entry's own type; a link is never one. File systems that give no
// type in the listing are asked without following links.
bool entry_is_dir(DIR* dir, const dirent* e) {
  if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
  struct stat st;
  return ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Result<std::vector<FileEntry>> read_dir(const std::string& path) {
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return make_error(base::last_os_error());
  std::vector<FileEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) break;  // the end, or an entry the system could not read
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // A name that is not UTF-8 has no text that names it: a replaced form would
    // stand for another file or none.
    std::string name = e->d_name;
    if (!base::is_valid_utf8(name)) continue;
    bool is_dir = entry_is_dir(dir, e);
    if (!is_dir && !is_document_name(name)) continue;
    entries.push_back(FileEntry{name, base::join_path(path, name), is_dir});
  }
  ::closedir(dir);
  // std::string compares as unsigned bytes, the order the tree shows.
  std::stable_sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.name < b.name;
  });
  return entries;
}

}  // namespace vellora::workspace
