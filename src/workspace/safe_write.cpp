// Saving so that no failure and no kill leaves a document holding neither its old
// nor its new text.
//
// Normally the new bytes go to a hidden temporary file beside the target
// (".vellora-save-<16 hex>.tmp": no listing, search or graph picks it up), which is
// synced and renamed over the target, and the folder is synced. The save holds an
// exclusive flock on its temporary file while it lives; each save removes the
// temporary files in its folder that it can lock, the leftovers of killed saves
// (a save of another running instance holds its lock).
//
// Where a rename would change what the file is (other hard links, another owner,
// an access list or capabilities, a group we cannot give the new file, a bind
// mount, a folder that takes no new file), the file is written in place: a synced
// copy of its old text is kept first (".<name>.vellora-kept-<8 hex>" beside it, or
// in the per-user state folder where the folder refuses it), the new length is
// reserved, the new bytes are written over the old ones and the file is cut to
// length. A failed write puts the old text back. A document's kept copies go with
// its next successful save.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fd.h"
#include "base/fs.h"
#include "base/hex.h"
#include "base/io.h"
#include "base/path.h"
#include "workspace/file_io.h"
#include "workspace/user_folders.h"

namespace vellora::workspace {
namespace {

using base::last_os_error;
using base::os_error_text;

constexpr std::string_view kTempPrefix = ".vellora-save-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kKeptInfix = ".vellora-kept-";
constexpr std::string_view kStateSuffix = ".kept";

using base::Fd;
using base::write_all;
using base::write_all_at;

// Copies the first `len` bytes of `in` to the start of `out` in the kernel where it
// can, else through a small buffer; the text is never held whole in memory.
bool copy_bytes(int in, int out, off_t len) {
  off_t in_at = 0, out_at = 0;
  while (in_at < len) {
    ssize_t n = ::copy_file_range(in, &in_at, out, &out_at, static_cast<size_t>(len - in_at), 0);
    if (n > 0) continue;
    if (n == 0) return false;  // the file is shorter than it was
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    char buf[65536];
    while (in_at < len) {
      ssize_t r = ::pread(in, buf, std::min<off_t>(sizeof buf, len - in_at), in_at);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      if (!write_all_at(out, std::string_view(buf, static_cast<size_t>(r)), out_at)) return false;
      in_at += r;
      out_at += r;
    }
  }
  return true;
}

void sync_folder(int dir_fd) {
  // A folder that cannot be synced (some file systems refuse) does not undo a
  // save that has happened.
  ::fsync(dir_fd);
}

std::string random_hex(size_t bytes) {
  if (auto hex = base::random_hex(bytes)) return *hex;
  // Uniqueness only; O_EXCL catches a clash.
  std::string raw;
  for (size_t i = 0; i < bytes; ++i) raw += static_cast<char>(std::rand());
  return base::hex_text(raw);
}

bool is_temp_name(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  std::string_view mid =
      name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  return mid.size() == 16 && base::is_lower_hex(mid);
}

// "<prefix><8 hex>": a kept copy of one document, beside it or in the state folder.
bool is_kept_name(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  std::string_view mid = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return mid.size() == 8 && base::is_lower_hex(mid);
}

std::string kept_prefix_beside(std::string_view name) {
  std::string p = ".";
  p.append(name);
  p.append(kKeptInfix);
  return p;
}

// In the state folder a kept copy is named after a hash of the document's path and
// its file name (cut short), so that its document can find it and a user can tell.
std::string kept_prefix_in_state(std::string_view target, std::string_view name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : target) h = (h ^ c) * 1099511628211ull;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
  std::string p(name.substr(0, 160));
  p += '.';
  p += hash;
  p += '-';
  return p;
}

// The folder a save works in, open, and the target's name within it. Names are
// used relative to the folder, so a target near the path length limit still gets
// its temporary file.
struct Place {
  Fd dir;
  std::string dir_path;
  std::string name;
};

Result<Place> place_of(const std::string& target) {
  Place p;
  auto parent = base::path_parent(target);
  p.dir_path = parent && !parent->empty() ? *parent : ".";
  size_t slash = target.rfind('/');
  p.name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (p.name.empty() || p.name == "." || p.name == "..") return make_error(os_error_text(EISDIR));
  p.dir.reset(::open(p.dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!p.dir.ok()) return make_error(last_os_error());
  return p;
}

// Removes a temporary file of ours that no living save holds: it must lock without
// waiting and still be the entry of that name when locked.
void remove_if_leftover(int dir_fd, const char* name) {
  Fd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return;
  struct stat held, named;
  if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != held.st_ino ||
      named.st_dev != held.st_dev)
    return;
  ::unlinkat(dir_fd, name, 0);
}

// One pass over a folder: removes leftover temporary files (when `clean`) and
// answers the names of kept copies that start with `kept_prefix` and end with
// `kept_suffix`.
std::vector<std::string> scan_folder(int dir_fd, bool clean, std::string_view kept_prefix,
                                     std::string_view kept_suffix) {
  std::vector<std::string> kept;
  int dup = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return kept;
  DIR* dir = ::fdopendir(dup);
  if (!dir) {
    ::close(dup);
    return kept;
  }
  // Our temporary files and the kept copies beside a document are hidden names.
  const bool hidden_only = clean || kept_prefix.starts_with('.');
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (hidden_only && name[0] != '.') continue;
    if (clean && is_temp_name(name))
      remove_if_leftover(dir_fd, e->d_name);
    else if (!kept_prefix.empty() && is_kept_name(name, kept_prefix, kept_suffix))
      kept.emplace_back(name);
  }
  ::closedir(dir);
  return kept;
}

// Kept copies of one document found at the start of its save; removed once the
// save has succeeded.
struct KeptCopies {
  std::vector<std::string> beside;  // names in the document's folder
  std::vector<std::string> state;   // names in the state folder
  std::string state_dir;
};

void remove_kept(const Place& place, const KeptCopies& kept) {
  for (const auto& n : kept.beside) ::unlinkat(place.dir.get(), n.c_str(), 0);
  if (kept.state.empty()) return;
  Fd sd(::open(kept.state_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!sd.ok()) return;
  for (const auto& n : kept.state) ::unlinkat(sd.get(), n.c_str(), 0);
}

// Cleans the folder of leftovers and finds the document's kept copies.
KeptCopies prepare_folder(const Place& place, const std::string& target) {
  KeptCopies kept;
  kept.beside = scan_folder(place.dir.get(), true, kept_prefix_beside(place.name), "");
  if (auto sd = state_folder()) {
    kept.state_dir = *sd;
    Fd fd(::open(sd->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.ok())
      kept.state =
          scan_folder(fd.get(), false, kept_prefix_in_state(target, place.name), kStateSuffix);
  }
  return kept;
}

// Whether the file carries rights that a new file would not get: an access list
// or file capabilities.
bool has_extra_rights(int fd) {
  return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0 ||
         ::fgetxattr(fd, "security.capability", nullptr, 0) > 0;
}

bool is_space_or_name_error(int err) {
  return err == ENOSPC || err == EDQUOT || err == ENAMETOOLONG;
}

// A temporary file open and locked, or the errno that refused it.
struct NewFile {
  Fd fd;
  std::string name;
  int error = 0;
};

// A locked temporary file, checked to still be the entry of its name once locked
// (a clean-up of another instance may have taken it in the moment between).
NewFile make_temp(int dir_fd, mode_t mode) {
  NewFile f;
  for (int attempt = 0; attempt < 16; ++attempt) {
    f.name = std::string(kTempPrefix) + random_hex(8) + std::string(kTempSuffix);
    f.fd.reset(::openat(dir_fd, f.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!f.fd.ok()) {
      if (errno == EEXIST) continue;
      f.error = errno;
      return f;
    }
    struct stat held, named;
    if (::flock(f.fd.get(), LOCK_EX) == 0 && ::fstat(f.fd.get(), &held) == 0 &&
        ::fstatat(dir_fd, f.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev)
      return f;
    f.fd.reset();
  }
  f.error = EEXIST;
  return f;
}

// Makes the synced copy of `len` bytes of `doc` named `<prefix><8 hex><suffix>` in
// `dir_fd`; answers its name.
Result<std::string> keep_copy_in(int dir_fd, const std::string& prefix, std::string_view suffix,
                                 int doc, off_t len) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = prefix + random_hex(4);
    name.append(suffix);
    Fd out(::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.ok()) {
      if (errno == EEXIST) continue;
      return make_error(last_os_error());
    }
    if (!copy_bytes(doc, out.get(), len) || ::fsync(out.get()) != 0 || !out.close_checked()) {
      auto text = last_os_error();
      ::unlinkat(dir_fd, name.c_str(), 0);
      return make_error(text);
    }
    sync_folder(dir_fd);
    return name;
  }
  return make_error(os_error_text(EEXIST));
}

// Writes `bytes` into the open file `doc` itself, keeping a copy of its old text
// until the new one is safely there.
Result<Unit> write_over(const Place& place, const std::string& target, const KeptCopies& kept,
                        int doc, const struct stat& st, std::string_view bytes) {
  const off_t old_len = st.st_size;
  // The copy of the old text: beside the document, else in the state folder.
  std::string state_dir;
  bool in_state = false;
  auto copy = keep_copy_in(place.dir.get(), kept_prefix_beside(place.name), "", doc, old_len);
  if (!copy) {
    auto sd = state_folder();
    auto parent = sd ? base::path_parent(*sd) : std::nullopt;
    // The state folder holds private text: only its owner may enter it.
    if (sd && parent && make_dirs(*parent) &&
        (::mkdir(sd->c_str(), 0700) == 0 || errno == EEXIST)) {
      Fd sfd(::open(sd->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (sfd.ok()) {
        copy = keep_copy_in(sfd.get(), kept_prefix_in_state(target, place.name), kStateSuffix, doc,
                            old_len);
        in_state = true;
        state_dir = *sd;
      }
    }
  }
  if (!copy) return make_error(copy.error());
  auto drop_copy = [&] {
    if (in_state) {
      Fd sfd(::open(state_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (sfd.ok()) ::unlinkat(sfd.get(), copy->c_str(), 0);
    } else {
      ::unlinkat(place.dir.get(), copy->c_str(), 0);
    }
  };

  // The space first: a full disk then refuses the save before anything changed.
  const auto new_len = static_cast<off_t>(bytes.size());
  if (new_len > 0 && ::fallocate(doc, FALLOC_FL_KEEP_SIZE, 0, new_len) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    auto text = last_os_error();
    drop_copy();
    return make_error(text);
  }
  if (write_all_at(doc, bytes, 0) && ::ftruncate(doc, new_len) == 0 && ::fsync(doc) == 0) {
    drop_copy();
    remove_kept(place, kept);
    return Unit{};
  }
  auto text = last_os_error();
  // Put the old text back; its blocks are still the file's. Should that fail too,
  // the kept copy stays for the user.
  Fd saved;
  if (in_state)
    saved.reset(::open(base::join_relative(state_dir, *copy).c_str(), O_RDONLY | O_CLOEXEC));
  else
    saved.reset(::openat(place.dir.get(), copy->c_str(), O_RDONLY | O_CLOEXEC));
  if (saved.ok() && copy_bytes(saved.get(), doc, old_len) && ::ftruncate(doc, old_len) == 0 &&
      ::fsync(doc) == 0)
    drop_copy();
  return make_error(text);
}

// The path the bytes must land on: symbolic links are followed (a dangling one to
// the file it names), so that the target is replaced and the links stay.
Result<std::string> resolve_target(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat lst;
    if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return path;
    std::vector<char> buf(static_cast<size_t>(lst.st_size > 0 ? lst.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return make_error(last_os_error());
    std::string link(buf.data(), static_cast<size_t>(n));
    if (link.empty()) return make_error(os_error_text(ENOENT));
    auto parent = base::path_parent(path);
    path = link[0] == '/' ? link : base::join_relative(parent ? *parent : "", link);
  }
  return make_error(os_error_text(ELOOP));
}

// A new file written where no temporary file may be made; on failure it goes again.
Result<Unit> create_in_place(const Place& place, std::string_view bytes) {
  Fd fd(
      ::openat(place.dir.get(), place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.ok()) return make_error(last_os_error());
  if (write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.close_checked()) return Unit{};
  auto text = last_os_error();
  ::unlinkat(place.dir.get(), place.name.c_str(), 0);
  return make_error(text);
}

}  // namespace

Result<Unit> safe_save(const std::string& path, std::string_view bytes) {
  if (base::has_nul(path)) return make_error(base::nul_path_error());
  auto target = resolve_target(path);
  if (!target) return make_error(target.error());

  // Open the existing target without truncating and without waiting (a FIFO), so a
  // file we may not write fails with its own error and a special file is refused.
  Fd existing(::open(target->c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  bool readable = true;
  if (!existing.ok() && errno == EACCES) {
    readable = false;
    existing.reset(::open(target->c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  }
  struct stat st {};
  const bool exists = existing.ok();
  if (!exists) {
    if (errno == ENXIO) return make_error(kNotRegular);
    if (errno != ENOENT) return make_error(last_os_error());
  } else {
    if (::fstat(existing.get(), &st) != 0) return make_error(last_os_error());
    if (!S_ISREG(st.st_mode)) return make_error(kNotRegular);
  }

  auto place = place_of(*target);
  if (!place) return make_error(place.error());
  KeptCopies kept = prepare_folder(*place, *target);
  const int dir = place->dir.get();

  auto in_place = [&]() -> Result<Unit> {
    if (!exists) return create_in_place(*place, bytes);
    // No copy of a text we may not read, so no writing over it either.
    if (!readable) return make_error(os_error_text(EACCES));
    return write_over(*place, *target, kept, existing.get(), st, bytes);
  };
  if (exists && (st.st_nlink > 1 || st.st_uid != ::geteuid() || has_extra_rights(existing.get())))
    return in_place();

  // A new file gets the usual mode (0666 less the umask); an existing one's content
  // stays private until its own bits are applied below.
  NewFile tmp = make_temp(dir, exists ? 0600 : 0666);
  if (!tmp.fd.ok()) {
    if (is_space_or_name_error(tmp.error)) return make_error(os_error_text(tmp.error));
    return in_place();  // the folder takes no new file
  }
  auto drop = [&] {
    ::unlinkat(dir, tmp.name.c_str(), 0);
    tmp.fd.reset();
  };
  if (exists) {
    struct stat ts;
    if (::fstat(tmp.fd.get(), &ts) != 0) {
      auto text = last_os_error();
      drop();
      return make_error(text);
    }
    if ((ts.st_gid != st.st_gid &&
         ::fchown(tmp.fd.get(), static_cast<uid_t>(-1), st.st_gid) != 0) ||
        ::fchmod(tmp.fd.get(), st.st_mode & 07777) != 0) {
      drop();
      return in_place();
    }
  }
  if (!write_all(tmp.fd.get(), bytes) || ::fsync(tmp.fd.get()) != 0) {
    auto text = last_os_error();
    drop();
    return make_error(text);
  }
  if (::renameat(dir, tmp.name.c_str(), dir, place->name.c_str()) != 0) {
    int err = errno;
    drop();
    // A bind-mounted file or a target on another device cannot be renamed over.
    if (err == EXDEV || err == EBUSY) return in_place();
    return make_error(os_error_text(err));
  }
  // Closed only now: until the rename the lock tells a clean-up that we are alive.
  tmp.fd.reset();
  sync_folder(dir);
  remove_kept(*place, kept);
  return Unit{};
}

}  // namespace vellora::workspace
