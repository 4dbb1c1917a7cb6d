#include "git/watched.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace vellora::git {
namespace {

struct Watch {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  pid_t tid = 0;
};

// How often the caller looks at what the operation's thread waits in; a FIFO is released
// only once the thread was seen in the same open on two looks in a row.
constexpr auto kLook = std::chrono::milliseconds(20);

// The path an open() blocked in the thread names, read from its own memory (which stays put
// while the call waits), with the folder it is relative to. Empty when it is in no open().
struct BlockedOpen {
  std::string line;  // the thread's syscall line, to see it is the same call as last time
  int dirfd = AT_FDCWD;
  unsigned long path_at = 0;
};

std::optional<BlockedOpen> blocked_open(pid_t tid) {
  std::string line;
  {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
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

std::optional<std::string> read_own_string(unsigned long at) {
  char buf[4096];
  iovec local{buf, sizeof buf}, remote{reinterpret_cast<void*>(at), sizeof buf};
  // A read of our own memory that fails instead of faulting when the call has returned and
  // its buffer is gone; a page boundary may cut it short, which is enough for a path.
  ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  if (got <= 0) {
    remote.iov_len = local.iov_len = 4096 - (at & 4095);
    got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (got <= 0) return std::nullopt;
  }
  std::string_view text(buf, static_cast<size_t>(got));
  auto nul = text.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(0, nul));
}

// Opens and closes the writing end of the FIFO the thread waits to open.
void release(const BlockedOpen& b) {
  auto path = read_own_string(b.path_at);
  if (!path) return;
  struct stat st;
  if (::fstatat(b.dirfd, path->c_str(), &st, 0) != 0 || !S_ISFIFO(st.st_mode)) return;
  int fd = ::openat(b.dirfd, path->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) ::close(fd);
}

}  // namespace

bool run_watched(std::function<void()> work) {
  auto w = std::make_shared<Watch>();
  auto shared_work = std::make_shared<std::function<void()>>(std::move(work));
  try {
    std::thread([w, shared_work] {
      {
        std::lock_guard lock(w->m);
        w->tid = ::gettid();
      }
      (*shared_work)();
      std::lock_guard lock(w->m);
      w->done = true;
      w->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    (*shared_work)();  // no thread to be had: unwatched, as before
    return true;
  }

  const auto deadline = std::chrono::steady_clock::now() + git_time_limit();
  std::string last;
  std::unique_lock lock(w->m);
  while (!w->done) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (w->cv.wait_for(lock, kLook, [&] { return w->done; })) break;
    const pid_t tid = w->tid;
    if (!tid) continue;
    lock.unlock();
    auto b = blocked_open(tid);
    if (!b) {
      last.clear();
    } else if (b->line != last) {
      last = b->line;
    } else {
      release(*b);
      last.clear();
    }
    lock.lock();
  }
  return true;
}

}  // namespace vellora::git
