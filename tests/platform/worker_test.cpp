#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/worker.h"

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
