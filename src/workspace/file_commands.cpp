// The document and explorer commands: open, save, create, rename, delete.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fs.h"
#include "workspace/file_io.h"
#include "workspace/files.h"

namespace vellora::workspace {
namespace {

using base::has_nul;
using base::last_os_error;
using base::path_exists;

constexpr const char* kExistsHere = "A file or folder already exists at this path";
constexpr const char* kExistsAtDestination = "A file or folder already exists at the destination";

Error nul_error() {
  return make_error(base::nul_path_error());
}

// Empties the folder open as `fd` and closes it. Entries are opened relative to
// their folder with O_NOFOLLOW, so an entry swapped for a link while we work is
// removed as a link and never followed out of the tree.
Result<Unit> empty_folder(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    auto err = last_os_error();
    ::close(fd);
    return make_error(err);
  }
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) {
        auto err = last_os_error();
        ::closedir(dir);
        return make_error(err);
      }
      break;
    }
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (e->d_type != DT_DIR && ::unlinkat(::dirfd(dir), name, 0) == 0) continue;
    if (e->d_type != DT_DIR && errno != EISDIR && errno != EPERM) {
      auto err = last_os_error();
      ::closedir(dir);
      return make_error(err);
    }
    int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      // Not a folder (any more): remove whatever it is without following it.
      if ((errno == ENOTDIR || errno == ELOOP) && ::unlinkat(::dirfd(dir), name, 0) == 0) continue;
      auto err = last_os_error();
      ::closedir(dir);
      return make_error(err);
    }
    if (auto r = empty_folder(sub); !r) {
      ::closedir(dir);
      return r;
    }
    if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0) {
      auto err = last_os_error();
      ::closedir(dir);
      return make_error(err);
    }
  }
  ::closedir(dir);
  return Unit{};
}

// The path with trailing "/" and "/." dropped, so that its last component names
// the entry itself: "link/" and "link/." would name the folder behind a link.
std::string entry_path(std::string_view p) {
  for (;;) {
    if (p.size() > 1 && p.back() == '/')
      p.remove_suffix(1);
    else if (p.size() > 2 && p.ends_with("/."))
      p.remove_suffix(2);
    else
      return std::string(p);
  }
}

bool names_no_entry(std::string_view p) {
  return p == "." || p == ".." || p.ends_with("/.") || p.ends_with("/..");
}

Result<Unit> remove_tree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // It became a link or a file since the test: remove that, follow nothing.
    if ((errno == ENOTDIR || errno == ELOOP) && ::unlink(path.c_str()) == 0) return Unit{};
    return make_error(last_os_error());
  }
  if (auto r = empty_folder(fd); !r) return r;
  if (::rmdir(path.c_str()) != 0) return make_error(last_os_error());
  return Unit{};
}

}  // namespace

Result<std::string> open_file(const std::string& path) {
  return read_file_text(path);
}

Result<Unit> save_file(const std::string& path, const std::string& content) {
  return safe_save(path, content);
}

Result<Unit> create_file(const std::string& path) {
  if (has_nul(path)) return nul_error();
  if (path_exists(path)) return make_error(kExistsHere);
  // O_EXCL: whatever appeared since the test (a dangling link included) stays.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(errno == EEXIST ? kExistsHere : last_os_error());
  ::close(fd);
  return Unit{};
}

Result<Unit> create_directory(const std::string& path) {
  if (has_nul(path)) return nul_error();
  if (path_exists(path)) return make_error(kExistsHere);
  return make_dirs(path);
}

Result<Unit> rename_path(const std::string& old_path, const std::string& new_path) {
  if (has_nul(old_path) || has_nul(new_path)) return nul_error();
  if (path_exists(new_path)) return make_error(kExistsAtDestination);
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0)
    return Unit{};
  if (errno == EEXIST) return make_error(kExistsAtDestination);
  if (errno != EINVAL && errno != ENOSYS) return make_error(last_os_error());
  // A file system without the no-replace rename: test once more, without following
  // links, right before the plain rename.
  struct stat st;
  if (::lstat(new_path.c_str(), &st) == 0) return make_error(kExistsAtDestination);
  if (::rename(old_path.c_str(), new_path.c_str()) != 0) return make_error(last_os_error());
  return Unit{};
}

Result<Unit> delete_path(const std::string& path_text) {
  if (has_nul(path_text)) return nul_error();
  const std::string path = entry_path(path_text);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return make_error("Path does not exist");
  // "." and ".." name a folder by the way there, not an entry that could go.
  if (names_no_entry(path)) return make_error(base::os_error_text(EINVAL));
  struct stat lst;
  const bool is_link = ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  if (S_ISDIR(st.st_mode) && !is_link) return remove_tree(path);
  if (::unlink(path.c_str()) != 0) return make_error(last_os_error());
  return Unit{};
}

}  // namespace vellora::workspace
