// file_snapshots: what the page's change poll sees of each open document.
#include <fcntl.h>
#include <sys/stat.h>

#include "base/fd.h"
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
    struct stat st;
    if (base::has_nul(path) || ::stat(path.c_str(), &st) != 0) {
      out.push_back(std::move(snap));
      continue;
    }
    // The second look at a regular file is at the file opened for its content, so
    // that time and text are of the same file.
    base::Fd fd;
    if (S_ISREG(st.st_mode))
      fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.ok() ? ::fstat(fd.get(), &st) != 0 : ::stat(path.c_str(), &st) != 0)
      return make_error(base::last_os_error());
    // A pipe, device or socket is reported as missing, never opened: reading one could
    // wait forever.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      out.push_back(std::move(snap));
      continue;
    }
    snap.exists = true;
    snap.modifiedMs = modified_ms(st.st_mtim);
    if (fd.ok() && S_ISREG(st.st_mode)) {
      if (auto text = as_text(read_open_file(fd.get(), st))) snap.content = std::move(*text);
    }
    out.push_back(std::move(snap));
  }
  return out;
}

}  // namespace vellora::workspace
