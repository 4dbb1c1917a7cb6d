/*
 * Runs work on a detached thread while the caller waits, up to the git time limit. The worker
 * records its thread id, then sets done and notifies under the shared mutex. Every 20 ms without
 * done, the caller unlocks and hands that id to one FifoReleaser.
 */
#include "git/watched.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "git/fifo_release.h"

namespace vellora::git {
namespace {

struct Watch {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  pid_t tid = 0;
};

// How often the caller looks at what the operation's thread waits in.
constexpr auto kLook = std::chrono::milliseconds(20);

}  // namespace

bool run_watched(std::function<void()> work) {
  auto w = std::make_shared<Watch>();
  // Shared ownership keeps the work and Watch alive for a worker given up at the deadline.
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
  std::optional<FifoReleaser> releaser;
  std::unique_lock lock(w->m);
  while (!w->done) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (w->cv.wait_for(lock, kLook, [&] { return w->done; })) break;
    const pid_t tid = w->tid;
    // Zero until the worker has stored its id: nothing to look at yet.
    if (!tid) continue;
    if (!releaser) releaser.emplace(::getpid(), tid);
    lock.unlock();
    releaser->look();
    lock.lock();
  }
  return true;
}

}  // namespace vellora::git
