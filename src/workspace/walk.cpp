#include "workspace/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "base/fs.h"
#include "base/io.h"
#include "base/path.h"
#include "base/utf8.h"

namespace vellora::workspace {

bool DirEntry::is_folder() const {
  if (type == DT_DIR) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DirStream::DirStream(const std::string& folder) : folder_(folder) {
  if (base::has_nul(folder)) return;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || (dir_ = ::fdopendir(fd)) == nullptr) {
    ::close(fd);
    return;
  }
  dev_ = st.st_dev;
  ino_ = st.st_ino;
}

DirStream::~DirStream() {
  if (dir_) ::closedir(dir_);
}

bool next_dir_entry(DirStream& stream, DirEntry& out) {
  if (!stream.dir_) return false;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(stream.dir_);
    // NULL is the end of the listing, or an error the system cannot step past.
    if (d == nullptr) return false;
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    out.name.assign(n);
    out.path = base::join_path(stream.folder_, out.name);
    out.type = d->d_type;
    return true;
  }
}

namespace {

bool skipped_folder(std::string_view name) {
  return name == ".git" || name == "target" || name == "node_modules";
}

class Walker {
 public:
  explicit Walker(WalkVisitor& visitor) : visitor_(visitor) {}

  void walk(const std::string& folder) {
    if (!visitor_.enter_folder()) return;
    DirStream stream(folder);
    if (!stream.is_open()) return;
    if (!entered_.insert(FolderId{stream.device(), stream.inode()}).second) return;
    DirEntry entry;
    while (visitor_.next_entry() && next_dir_entry(stream, entry)) {
      // A name that is not UTF-8 has no text the page could send back for it.
      if (!base::is_valid_utf8(entry.name)) continue;
      if (entry.is_folder()) {
        if (!skipped_folder(entry.name)) walk(entry.path);
      } else {
        visitor_.file(entry);
      }
    }
  }

 private:
  struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId&) const = default;
  };
  struct FolderIdHash {
    size_t operator()(const FolderId& id) const {
      return std::hash<ino_t>()(id.ino) ^ (std::hash<dev_t>()(id.dev) * 0x9E3779B97F4A7C15u);
    }
  };

  WalkVisitor& visitor_;
  std::unordered_set<FolderId, FolderIdHash> entered_;  // every real folder entered so far
};

}  // namespace

void walk_tree(const std::string& root, WalkVisitor& visitor) {
  Walker(visitor).walk(root);
}

bool read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  if (base::has_nul(path)) return false;
  // Non-blocking open so a pipe cannot stall us before the regular-file test.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A size past the bound is refused before anything is read.
  if (ok) ok = base::read_to_end(fd, static_cast<size_t>(st.st_size), out, kMaxNoteBytes) == 0;
  ::close(fd);
  return ok;
}

}  // namespace vellora::workspace
