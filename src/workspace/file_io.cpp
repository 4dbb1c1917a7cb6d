#include "workspace/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fd.h"
#include "base/fs.h"
#include "base/io.h"
#include "base/path.h"
#include "base/utf8.h"

namespace vellora::workspace {

using base::last_os_error;

Result<std::string> read_file_bytes(const std::string& path) {
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  // Without waiting: a pipe under a document's name must not hold the window.
  base::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return make_error(last_os_error());
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return make_error(last_os_error());
  // A folder keeps the system's own answer, as reading it would give.
  if (!S_ISREG(st.st_mode))
    return make_error(S_ISDIR(st.st_mode) ? base::os_error_text(EISDIR) : kNotRegular);
  return read_open_file(fd.get(), st);
}

Result<std::string> read_open_file(int fd, const struct stat& st) {
  std::string out;
  const size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (const int err = base::read_to_end(fd, size, out)) return make_error(base::os_error_text(err));
  return out;
}

Result<std::string> read_file_text(const std::string& path) {
  return as_text(read_file_bytes(path));
}

Result<std::string> as_text(Result<std::string> bytes) {
  if (bytes && !base::is_valid_utf8(*bytes)) return make_error(kNotUtf8);
  return bytes;
}

Result<Unit> make_dirs(const std::string& path) {
  if (path.empty()) return Unit{};
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  auto is_dir = [&] {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  // mkdir's errno is kept before is_dir(): its stat would overwrite it (a dangling link
  // gives EEXIST, then ENOENT).
  if (::mkdir(path.c_str(), 0777) == 0) return Unit{};
  if (int err = errno; err != ENOENT) {
    if (is_dir()) return Unit{};
    return make_error(base::os_error_text(err));
  }
  auto parent = base::path_parent(path);
  if (!parent) return make_error("failed to create whole tree");
  if (auto r = make_dirs(*parent); !r) return r;
  if (::mkdir(path.c_str(), 0777) == 0) return Unit{};
  int err = errno;
  if (is_dir()) return Unit{};
  return make_error(base::os_error_text(err));
}

}  // namespace vellora::workspace
