// file_snapshots: what the page's change poll sees of each open document.
#include <sys/stat.h>

#include "base/fs.h"
#include "workspace/file_io.h"
#include "workspace/files.h"

namespace vellora::workspace {

namespace {

// Milliseconds since 1970 of a modification time, none for a time before 1970.
std::optional<uint64_t> modified_ms(const struct timespec& t) {
  if (t.tv_sec < 0) return std::nullopt;
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

}  // namespace

Result<std::vector<FileSnapshot>> file_snapshots(const std::vector<std::string>& paths) {
  std::vector<FileSnapshot> out;
  out.reserve(paths.size());
  for (const auto& path : paths) {
    FileSnapshot snap;
    snap.path = path;
    // A path the system cannot take (a NUL byte) does not exist, like any other
    // path whose metadata cannot be read.
    if (!base::path_exists(path)) {
      out.push_back(std::move(snap));
      continue;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return make_error(base::last_os_error());
    // A pipe, device or socket is reported as missing: reading one could wait forever.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      out.push_back(std::move(snap));
      continue;
    }
    snap.exists = true;
    snap.modifiedMs = modified_ms(st.st_mtim);
    if (auto text = read_file_text(path)) snap.content = std::move(*text);
    out.push_back(std::move(snap));
  }
  return out;
}

}  // namespace vellora::workspace
