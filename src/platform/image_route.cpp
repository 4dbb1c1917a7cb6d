// The local image route: which file a request may read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/fs.h"
#include "platform/content_types.h"
#include "platform/percent_decoding.h"
#include "platform/platform.h"

namespace vellora::platform {

Result<ImageFile> resolve_image_request(std::string_view uri_path) {
  auto decoded = percent_decoded(uri_path);
  if (!decoded) return make_error("bad escape");
  std::string path = std::move(*decoded);
  if (path.empty() || path[0] != '/' || base::has_nul(path))
    return make_error("not an absolute path");
  const char* type = image_type_of(path);
  if (!type) return make_error("not an image");
  // The name that is finally opened must be an image too (a link named x.png that
  // points at another file is refused), and it must be a plain file.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return make_error(base::last_os_error());
  std::string resolved(real);
  std::free(real);
  if (!image_type_of(resolved)) return make_error("not an image");
  struct stat st {};
  if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return make_error("not a file");
  return ImageFile{resolved, type};
}

Result<std::string> read_image_file(const std::string& path, std::size_t limit) {
  // Not blocking: a FIFO put in the file's place opens at once, and is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return make_error(base::last_os_error());
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) return make_error(base::last_os_error());
  if (!S_ISREG(st.st_mode)) return make_error("not a file");
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit)
    return make_error("image too large");
  const auto size = static_cast<std::size_t>(st.st_size);
  std::string bytes;
  bytes.reserve(size);
  char piece[64 << 10];
  for (;;) {
    ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(base::last_os_error());
    if (n == 0) break;
    // Grown since it was measured: what it holds now is not the picture it was.
    if (bytes.size() + static_cast<std::size_t>(n) > size)
      return make_error("the file changed while it was read");
    bytes.append(piece, static_cast<std::size_t>(n));
  }
  if (bytes.size() != size) return make_error("the file changed while it was read");
  return bytes;
}

}  // namespace vellora::platform
