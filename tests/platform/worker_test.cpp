#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/worker.h"
#include "support/temp_dir.h"

using namespace vellora::platform;
using namespace std::chrono_literals;

TEST(Worker, RunsJobsOneAtATimeInArrivalOrderOffTheCallersThread) {
  std::vector<int> order;  // touched only by the worker, read after drain
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<bool> on_caller{false};
  auto caller = std::this_thread::get_id();
  Worker w;
  for (int i = 0; i < 200; ++i) {
    w.submit([&, i] {
      int now = ++running;
      if (now > most) most = now;
      if (std::this_thread::get_id() == caller) on_caller = true;
      if (i % 50 == 0) std::this_thread::sleep_for(5ms);  // a slow one must not be overtaken
      order.push_back(i);
      --running;
    });
  }
  w.drain();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(most.load(), 1);
  EXPECT_FALSE(on_caller.load());
  EXPECT_FALSE(w.busy());
}

TEST(Worker, DrainWaitsForTheJobUnderWayAndThoseQueuedBehindIt) {
  Worker w;
  std::atomic<bool> started{false};
  std::atomic<int> done{0};
  w.submit([&] {
    started = true;
    std::this_thread::sleep_for(150ms);
    ++done;
  });
  w.submit([&] { ++done; });
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(w.busy());
  auto t0 = std::chrono::steady_clock::now();
  w.drain();
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
  EXPECT_EQ(done.load(), 2);
  w.drain();  // idle: at once
}

TEST(Worker, AThrowingJobIsDroppedAndTheQueueGoesOn) {
  Worker w;
  std::atomic<int> after{0};
  w.submit([] { throw std::runtime_error("boom"); });
  w.submit([] { throw 42; });
  w.submit([&] { ++after; });
  w.drain();
  EXPECT_EQ(after.load(), 1);
}

TEST(Worker, EndingRunsWhatIsStillQueued) {
  std::atomic<int> done{0};
  {
    Worker w;
    for (int i = 0; i < 5; ++i)
      w.submit([&] {
        std::this_thread::sleep_for(10ms);
        ++done;
      });
  }
  EXPECT_EQ(done.load(), 5);
}

TEST(Worker, JobsSubmittedFromSeveralThreadsAllRun) {
  Worker w;
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) w.submit([&] { ++done; });
    });
  for (auto& t : threads) t.join();
  w.drain();
  EXPECT_EQ(done.load(), 400);
}

TEST(Worker, ALaneOfSeveralThreadsRunsThatManyAtOnceInArrivalOrderAndNoMore) {
  Worker w("pool", 3);
  std::counting_semaphore<8> release(0);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::vector<int> started;  // guarded by `m`
  std::mutex m;
  for (int i = 0; i < 6; ++i)
    w.submit([&, i] {
      {
        std::lock_guard lock(m);
        started.push_back(i);
      }
      int now = ++running;
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      release.acquire();
      --running;
    });
  auto started_count = [&] {
    std::lock_guard lock(m);
    return started.size();
  };
  auto until = std::chrono::steady_clock::now() + 5s;
  while (started_count() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(started_count(), 3u) << "three run, the others wait";
  EXPECT_EQ(w.thread_ids().size(), 3u);
  release.release(6);
  w.drain();
  EXPECT_EQ(most.load(), 3);
  // Taken in arrival order: the first three, then the next three (within each three the
  // threads start at once, in any order).
  ASSERT_EQ(started.size(), 6u);
  std::sort(started.begin(), started.begin() + 3);
  std::sort(started.begin() + 3, started.end());
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(Lanes, AJobThatNeverEndsHoldsOnlyItsOwnLane) {
  Lanes lanes({{"files", 1}, {"git", 1}, {"walks", 2}}, [](const std::string& name) {
    return name.rfind("git_", 0) == 0 ? "git" : name == "walk" ? "walks" : "files";
  });
  std::binary_semaphore stuck(0);
  std::atomic<int> done{0};
  lanes.submit("git_status", [&] { stuck.acquire(); });  // until released
  lanes.submit("git_commit", [&] { ++done; });           // behind it, on its lane
  lanes.submit("walk", [&] { stuck.acquire(); });
  lanes.submit("save_file", [&] { ++done; });
  lanes.submit("no_such_command", [&] { ++done; });  // to the first lane
  lanes.submit("walk", [&] { ++done; });             // the walks' second thread
  auto until = std::chrono::steady_clock::now() + 5s;
  while (done < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(done.load(), 3) << "the save, the unknown name and the second walk answered";

  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(lanes.finish(t0 + 100ms)) << "still busy at the deadline";
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
  EXPECT_EQ(done.load(), 3) << "the commit waits behind the stuck status";
  stuck.release();
  stuck.release();
  EXPECT_TRUE(lanes.finish(std::chrono::steady_clock::now() + 5s));
  EXPECT_EQ(done.load(), 4);
}

namespace {

// What /proc says of `pid`: nothing once it has gone, 'Z' while a zombie.
std::optional<char> state_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  auto close = text.rfind(')');
  return close + 2 < text.size() ? std::optional<char>(text[close + 2]) : std::nullopt;
}
bool gone(pid_t pid) {
  auto s = state_of(pid);
  return !s || *s == 'Z';
}

pid_t read_pid(const std::string& file) {
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(5ms)) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
  }
  return 0;
}

// Starts `sh -c script`, in a process group of its own when `own_group`.
pid_t start_shell(const std::string& script, bool own_group) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (own_group) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  std::string sh = "sh", c = "-c", body = script;
  char* argv[] = {sh.data(), c.data(), body.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : 0;
}

}  // namespace

// Children of the lanes' jobs, as git runs: a leader of its own group whose grandchild
// has left the tree but stays in the group; one in the program's group with a grandchild
// below it; one that ignores the request to end. Each job waits for its child, as a
// command does. A child of another thread (the window's, as the web processes and the
// opener's programs are) is left alone.
TEST(Lanes, EndingTheProcessesOfTheLanesLeavesNoneOfThemAndNoOtherProcess) {
  vellora::testing::TempDir dir("lanes-children");
  struct Case {
    const char* lane;
    std::string script;
    bool own_group;
  };
  const std::string a = dir / "a", b = dir / "b";
  std::vector<Case> cases = {
      {"git", "(sleep 600 & echo $! > " + a + "); exec sleep 600", true},
      {"walks", "sleep 600 & echo $! > " + b + "; exec sleep 600", false},
      {"files", "trap '' TERM; sleep 600", false},
  };
  Lanes lanes({{"files", 1}, {"git", 1}, {"walks", 1}}, [](const std::string& n) { return n; });
  std::vector<std::atomic<pid_t>> children(cases.size());
  std::atomic<int> answered{0};
  for (size_t i = 0; i < cases.size(); ++i)
    lanes.submit(cases[i].lane, [&, i] {
      pid_t pid = start_shell(cases[i].script, cases[i].own_group);
      children[i] = pid;
      int status = 0;
      if (pid > 0) waitpid(pid, &status, 0);
      ++answered;
    });
  pid_t other = start_shell("exec sleep 600", false);  // this thread's own
  ASSERT_GT(other, 0);
  for (auto until = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < until &&
       std::any_of(children.begin(), children.end(), [](auto& c) { return c == 0; });)
    std::this_thread::sleep_for(5ms);
  std::vector<pid_t> all = {read_pid(a), read_pid(b)};
  for (auto& c : children) all.push_back(c);
  for (pid_t pid : all) ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(100ms);  // the trap is set
  for (pid_t pid : all) ASSERT_FALSE(gone(pid));

  auto t0 = std::chrono::steady_clock::now();
  end_processes_of(lanes.thread_ids(), 200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  for (auto until = std::chrono::steady_clock::now() + 2s;
       std::chrono::steady_clock::now() < until && !std::all_of(all.begin(), all.end(), gone);)
    std::this_thread::sleep_for(10ms);
  for (pid_t pid : all) EXPECT_TRUE(gone(pid)) << pid;
  EXPECT_TRUE(lanes.finish(std::chrono::steady_clock::now() + 5s)) << "each job saw its child end";
  EXPECT_EQ(answered.load(), 3);

  EXPECT_FALSE(gone(other)) << "another thread's child is not the lanes' to end";
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}
