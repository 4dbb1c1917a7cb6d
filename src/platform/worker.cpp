#include "platform/worker.h"

#include <pthread.h>

namespace vellora::platform {

Worker::Worker() : thread_([this] { loop(); }) {}

Worker::~Worker() {
  drain();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Worker::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void Worker::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

bool Worker::busy() const {
  std::lock_guard lock(mutex_);
  return running_ || !jobs_.empty();
}

void Worker::loop() {
  pthread_setname_np(pthread_self(), "commands");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, nothing left
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The job answers its own call; the queue goes on.
    }
    job = nullptr;  // what it held is released before the queue counts as idle
    lock.lock();
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace vellora::platform
