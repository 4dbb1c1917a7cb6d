// The local image route: which file a request may read.
#include <sys/stat.h>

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
  if (path.empty() || path[0] != '/' || base::has_nul(path)) return make_error("not an absolute path");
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

}  // namespace vellora::platform
