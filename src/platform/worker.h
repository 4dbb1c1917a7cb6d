// Command lanes: page calls run on threads of their own, off the window's thread, in
// lanes, so that a call that takes long or never ends holds only the calls of its own
// lane. Free of GTK, so it is tested without a display.
//
// The orders that hold:
// - A lane of one thread runs its jobs one at a time in the order they were submitted:
//   each job sees all that the jobs before it did.
// - A lane of N threads starts its jobs in the order they were submitted, at most N at a
//   time; they end in any order.
// - Jobs of two lanes keep no order between them: a caller that needs one waits for the
//   first answer before it makes the second call.
// Each job runs once; a job that throws is dropped and its lane goes on.
//
// At the program's end the jobs already submitted get until a deadline (`finish`); a
// lane still busy then is left as it is, never joined (`abandon`), and the processes its
// jobs started are ended (`end_processes_of`).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace vellora::platform {

using Clock = std::chrono::steady_clock;

// One lane: up to `threads` threads, started as the jobs need them.
class Worker {
 public:
  explicit Worker(std::string name = "commands", unsigned threads = 1);
  // Drains the queue, then ends the threads.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues `job` (see the orders above). Any thread.
  void submit(std::function<void()> job);
  // Blocks until every job submitted so far has finished (at once when idle). Not from
  // a job.
  void drain();
  // The same, giving up at `deadline`; true when idle.
  bool drain_until(Clock::time_point deadline);
  // True while a job runs or waits.
  bool busy() const;
  // The kernel's ids of the lane's threads: the parents of the processes its jobs start.
  std::vector<pid_t> thread_ids() const;

 private:
  void loop();

  const std::string name_;
  const unsigned most_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  unsigned running_ = 0;  // jobs being run
  bool stop_ = false;
  std::vector<std::thread> threads_;
  std::vector<pid_t> tids_;
};

// The lanes of the page calls, by name; `lane_of` picks a call's lane.
class Lanes {
 public:
  // A call whose lane is none of `lanes` runs on the first one. Without lanes, one lane
  // of one thread.
  Lanes(std::vector<Lane> lanes, LaneOf lane_of);
  // Drains every lane, unless abandoned.
  ~Lanes();
  Lanes(const Lanes&) = delete;
  Lanes& operator=(const Lanes&) = delete;

  // Queues the job of the call `name` on its lane.
  void submit(const std::string& name, std::function<void()> job);
  // Waits until every lane is idle, or `deadline`; true when idle.
  bool finish(Clock::time_point deadline);
  // The threads of every lane.
  std::vector<pid_t> thread_ids() const;
  // Leaves the lanes' threads running to the process's end: nothing waits for them, and
  // what they hold is never freed. Only right before the process ends.
  void abandon();

 private:
  Worker& lane_for(const std::string& name);

  std::vector<std::unique_ptr<Worker>> lanes_;
  std::map<std::string, Worker*, std::less<>> by_name_;
  LaneOf lane_of_;
};

// Ends the processes that threads `tids` of this process started, and theirs: a process
// that leads a process group of its own with its whole group, any other by itself. Each
// is asked to end (SIGTERM) and killed (SIGKILL) when it is still there after `grace`;
// answers once none is left (a zombie counts as gone) or right after the kill.
void end_processes_of(const std::vector<pid_t>& tids, std::chrono::milliseconds grace);

}  // namespace vellora::platform
