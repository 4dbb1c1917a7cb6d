// save_image_asset: a pasted or dropped image stored in "assets" beside the document.
#include "base/fs.h"
#include "base/path.h"
#include "workspace/base64.h"
#include "workspace/file_io.h"
#include "workspace/files.h"

namespace vellora::workspace {
namespace {

// A final name only: no folder part, nothing that climbs out of "assets".
bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

Result<std::string> save_image_asset(const std::string& target_dir, const std::string& filename,
                                     const std::string& base64_data) {
  if (!is_plain_name(filename))
    return make_error("Invalid image file name: it must be a plain file name without a folder");
  if (base::has_nul(target_dir)) return make_error(base::nul_path_error());
  const std::string assets = base::join_relative(target_dir, "assets");
  if (!base::path_exists(assets)) {
    if (auto r = make_dirs(assets); !r)
      return make_error("Failed to create assets directory: " + r.error());
  }
  const std::string image = base::join_relative(assets, filename);
  auto bytes = decode_base64(base64_data);
  if (!bytes) return make_error("Failed to decode base64 data: " + bytes.error());
  if (auto r = safe_save(image, *bytes); !r)
    return make_error("Failed to save image: " + r.error());
  return "assets/" + filename;
}

}  // namespace vellora::workspace
