#include "git/fifo_release.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace vellora::git {
namespace {

// The open() the thread waits in: where its path lies in the process's memory (which stays
// put while the call waits), and the folder it is relative to. None when it is in no open().
struct BlockedOpen {
  std::string line;  // the thread's syscall line, to see it is the same call as last time
  int dirfd = AT_FDCWD;
  unsigned long path_at = 0;
};

std::optional<BlockedOpen> blocked_open(pid_t pid, pid_t tid) {
  std::string line;
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
    if (!std::getline(in, line)) return std::nullopt;
  }
  std::istringstream words(line);
  long nr = -1;
  if (!(words >> nr)) return std::nullopt;  // "running"
  unsigned long args[2] = {0, 0};
  words >> std::hex >> args[0] >> args[1];
  if (!words) return std::nullopt;
  if (nr == SYS_openat) return BlockedOpen{line, static_cast<int>(args[0]), args[1]};
#ifdef SYS_open
  if (nr == SYS_open) return BlockedOpen{line, AT_FDCWD, args[0]};
#endif
  return std::nullopt;
}

std::optional<std::string> read_string(pid_t pid, unsigned long at) {
  char buf[4096];
  iovec local{buf, sizeof buf}, remote{reinterpret_cast<void*>(at), sizeof buf};
  // A read that fails instead of faulting when the call has returned and its buffer is gone;
  // a page boundary may cut it short, which is enough for a path.
  ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
  if (got <= 0) {
    remote.iov_len = local.iov_len = 4096 - (at & 4095);
    got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (got <= 0) return std::nullopt;
  }
  std::string_view text(buf, static_cast<size_t>(got));
  auto nul = text.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(0, nul));
}

// Opens and closes the writing end of the FIFO the thread waits to open. A relative path is
// taken from the folder the thread's process resolves it against.
void release(pid_t pid, const BlockedOpen& b) {
  auto path = read_string(pid, b.path_at);
  if (!path || path->empty()) return;
  std::string full = *path;
  if (full[0] != '/') {
    std::string proc = "/proc/" + std::to_string(pid);
    full = (b.dirfd == AT_FDCWD ? proc + "/cwd/" : proc + "/fd/" + std::to_string(b.dirfd) + "/") +
           full;
  }
  struct stat st;
  if (::stat(full.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  int fd = ::open(full.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) ::close(fd);
}

}  // namespace

void FifoReleaser::look() {
  auto b = blocked_open(pid_, tid_);
  if (!b) {
    last_.clear();
  } else if (b->line != last_) {
    last_ = b->line;
  } else {
    release(pid_, *b);
    last_.clear();
  }
}

}  // namespace vellora::git
