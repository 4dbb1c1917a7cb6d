#include "workspace/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs.h"
#include "base/utf8.h"
#include "base/path.h"

namespace vellora::workspace {

using base::last_os_error;

Result<std::string> read_file_bytes(const std::string& path) {
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  // Without waiting: a pipe under a document's name must not hold the window.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return make_error(last_os_error());
  std::string out;
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    // A folder keeps the system's own answer, as reading it would give.
    auto err = !stated ? last_os_error() : S_ISDIR(st.st_mode) ? base::os_error_text(EISDIR) : kNotRegular;
    ::close(fd);
    return make_error(err);
  }
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size) + 1);
  char buf[65536];
  for (;;) {
    // Read straight into the string when its reserve allows, else through buf.
    size_t room = out.capacity() - out.size();
    ssize_t n;
    if (room > sizeof buf) {
      size_t old = out.size();
      out.resize(out.capacity());
      n = ::read(fd, out.data() + old, room);
      out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    } else {
      n = ::read(fd, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      auto err = last_os_error();
      ::close(fd);
      return make_error(err);
    }
  }
  ::close(fd);
  return out;
}

Result<std::string> read_file_text(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes;
  if (!base::is_valid_utf8(*bytes)) return make_error(kNotUtf8);
  return bytes;
}

Result<Unit> make_dirs(const std::string& path) {
  if (path.empty()) return Unit{};
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  auto is_dir = [&] {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  if (::mkdir(path.c_str(), 0777) == 0) return Unit{};
  if (errno != ENOENT) {
    if (is_dir()) return Unit{};
    return make_error(last_os_error());
  }
  auto parent = base::path_parent(path);
  if (!parent) return make_error("failed to create whole tree");
  if (auto r = make_dirs(*parent); !r) return r;
  if (::mkdir(path.c_str(), 0777) == 0 || is_dir()) return Unit{};
  return make_error(last_os_error());
}

}  // namespace vellora::workspace
