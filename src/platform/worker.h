// The command worker: one thread that runs page calls one at a time, in the order they
// arrived, so the window's thread keeps drawing and taking keys while a command works.
// Free of GTK, so it is tested without a display.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vellora::platform {

class Worker {
 public:
  Worker();
  // Drains the queue, then ends the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues `job`; jobs run one after another in the order they were submitted. A job
  // that throws is dropped and the next one runs. Any thread.
  void submit(std::function<void()> job);
  // Blocks until every job submitted so far has finished (at once when idle). Not from
  // a job.
  void drain();
  // True while a job runs or waits.
  bool busy() const;

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job is being run
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vellora::platform
