// Saving without ever leaving a truncated file behind. The new bytes go to a hidden
// temporary file beside the target (".vellora-save-XXXXXXXX.tmp": no listing,
// search or graph picks it up), which is synced and renamed over the target, and
// the folder is synced. Where a rename would change what the file is, the bytes
// are written in place instead: a file with other hard links, another owner, an
// access list or capabilities, a group we cannot give the new file, a bind-mounted
// file, a folder that takes no new file, or anything but a regular file.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/fs.h"
#include "workspace/file_io.h"
#include "workspace/path_text.h"

namespace vellora::workspace {
namespace {

using base::last_os_error;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and answers whether the close itself succeeded.
  bool close_checked() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The path the bytes must land on: a symbolic link is followed so that its target
// is replaced and the link itself stays. A dangling link is left to the in-place
// write, which creates its target as a plain open would.
std::optional<std::string> real_target(const std::string& path) {
  struct stat lst;
  if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::string temp_name() {
  unsigned char raw[8];
  if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
    // Uniqueness only; O_EXCL catches a clash.
    for (auto& b : raw) b = static_cast<unsigned char>(std::rand());
  }
  static const char hex[] = "0123456789abcdef";
  std::string s = ".vellora-save-";
  for (auto b : raw) {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s + ".tmp";
}

// Whether the file carries rights that a new file would not get: an access list
// or file capabilities.
bool has_extra_rights(int fd) {
  return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0 ||
         ::fgetxattr(fd, "security.capability", nullptr, 0) > 0;
}

enum class Outcome { Done, InPlace };

// Writes through a temporary file; answers InPlace when that cannot be done
// faithfully and nothing has changed yet.
Result<Outcome> save_via_rename(const std::string& target, std::string_view bytes) {
  // Open the existing target for writing without truncating it, so a file we may
  // not write fails with its own error, as an in-place write would.
  Fd existing(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  const bool exists = existing.ok();
  if (!exists) {
    if (errno == ENXIO) return Outcome::InPlace;  // a FIFO with no reader
    if (errno != ENOENT) return make_error(last_os_error());
  } else {
    if (::fstat(existing.get(), &st) != 0) return make_error(last_os_error());
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || st.st_uid != ::geteuid() ||
        has_extra_rights(existing.get()))
      return Outcome::InPlace;
  }

  auto parent = path_parent(target);
  std::string dir = parent && !parent->empty() ? *parent : ".";
  std::string tmp;
  Fd out;
  for (int attempt = 0; attempt < 16 && !out.ok(); ++attempt) {
    tmp = path_join(dir, temp_name());
    // A new file gets the usual mode (0666 less the umask); an existing one's
    // content stays private until its own bits are applied below.
    out.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666));
    if (!out.ok() && errno != EEXIST) return Outcome::InPlace;  // the folder takes no new file
  }
  if (!out.ok()) return Outcome::InPlace;

  auto fail = [&](std::string err) -> Result<Outcome> {
    out.reset();
    ::unlink(tmp.c_str());
    return make_error(std::move(err));
  };
  auto give_up = [&]() -> Result<Outcome> {
    out.reset();
    ::unlink(tmp.c_str());
    return Outcome::InPlace;
  };

  if (exists) {
    struct stat ts;
    if (::fstat(out.get(), &ts) != 0) return fail(last_os_error());
    if (ts.st_gid != st.st_gid && ::fchown(out.get(), static_cast<uid_t>(-1), st.st_gid) != 0)
      return give_up();
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) return give_up();
  }
  if (!write_all(out.get(), bytes)) return fail(last_os_error());
  if (::fsync(out.get()) != 0) return fail(last_os_error());
  if (!out.close_checked()) {
    auto err = last_os_error();
    ::unlink(tmp.c_str());
    return make_error(err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    // A bind-mounted file or a target on another device cannot be renamed over.
    if (err == EXDEV || err == EBUSY) return Outcome::InPlace;
    return make_error(base::os_error_text(err));
  }
  // The rename is only durable once the folder is; a folder that cannot be synced
  // (some file systems refuse) does not undo a save that has happened.
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.ok()) ::fsync(d.get());
  return Outcome::Done;
}

}  // namespace

Result<Unit> write_in_place(const std::string& path, std::string_view bytes) {
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.ok()) return make_error(last_os_error());
  if (!write_all(fd.get(), bytes)) return make_error(last_os_error());
  if (!fd.close_checked()) return make_error(last_os_error());
  return Unit{};
}

Result<Unit> safe_save(const std::string& path, std::string_view bytes) {
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  auto target = real_target(path);
  if (!target) return write_in_place(path, bytes);
  auto r = save_via_rename(*target, bytes);
  if (!r) return make_error(r.error());
  if (*r == Outcome::InPlace) return write_in_place(*target, bytes);
  return Unit{};
}

}  // namespace vellora::workspace
