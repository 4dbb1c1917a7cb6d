#include "platform/worker.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace vellora::platform {

Worker::Worker(std::string name, unsigned threads)
    : name_(std::move(name)), most_(std::max(1u, threads)) {}

Worker::~Worker() {
  drain();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void Worker::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // A thread more while every one is taken and the lane may have more.
    if (running_ + jobs_.size() > threads_.size() && threads_.size() < most_)
      threads_.emplace_back([this] { loop(); });
  }
  wake_.notify_one();
}

void Worker::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

bool Worker::drain_until(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return jobs_.empty() && running_ == 0; });
}

bool Worker::busy() const {
  std::lock_guard lock(mutex_);
  return running_ > 0 || !jobs_.empty();
}

std::vector<pid_t> Worker::thread_ids() const {
  std::lock_guard lock(mutex_);
  return tids_;
}

void Worker::loop() {
  // The kernel keeps 15 characters of a thread's name.
  pthread_setname_np(pthread_self(), ("cmd-" + name_).substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  tids_.push_back(gettid());
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, nothing left
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The job answers its own call; the lane goes on.
    }
    job = nullptr;  // what it held is released before the lane counts as idle
    lock.lock();
    --running_;
    if (jobs_.empty() && running_ == 0) idle_.notify_all();
  }
}

Lanes::Lanes(std::vector<Lane> lanes, LaneOf lane_of) : lane_of_(std::move(lane_of)) {
  if (lanes.empty()) lanes.push_back({"commands", 1});
  for (auto& l : lanes) {
    lanes_.push_back(std::make_unique<Worker>(l.name, l.threads));
    by_name_.emplace(l.name, lanes_.back().get());
  }
}

Lanes::~Lanes() = default;

Worker& Lanes::lane_for(const std::string& name) {
  if (lane_of_)
    if (auto it = by_name_.find(lane_of_(name)); it != by_name_.end()) return *it->second;
  return *lanes_.front();
}

void Lanes::submit(const std::string& name, std::function<void()> job) {
  lane_for(name).submit(std::move(job));
}

bool Lanes::finish(Clock::time_point deadline) {
  bool idle = true;
  for (auto& l : lanes_) idle = l->drain_until(deadline) && idle;
  return idle;
}

std::vector<pid_t> Lanes::thread_ids() const {
  std::vector<pid_t> all;
  for (auto& l : lanes_) {
    auto ids = l->thread_ids();
    all.insert(all.end(), ids.begin(), ids.end());
  }
  return all;
}

void Lanes::abandon() {
  for (auto& l : lanes_) (void)l.release();
  lanes_.clear();
  by_name_.clear();
}

// ---- ending the processes that jobs started -----------------------------------------

namespace {

// What /proc says of a process: its group, when it started (with the pid, who it is)
// and whether it has ended.
struct Proc {
  pid_t pid = 0;
  pid_t group = 0;
  unsigned long long start = 0;
  bool ended = false;
};

std::optional<Proc> read_proc(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // "pid (name) state ppid pgrp ..."; the name may hold spaces and parentheses.
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string state, field;
  pid_t ppid = 0;
  Proc p;
  p.pid = pid;
  if (!(fields >> state >> ppid >> p.group)) return std::nullopt;
  for (int i = 5; i < 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  p.start = std::strtoull(field.c_str(), nullptr, 10);
  p.ended = state == "Z" || state == "X";
  return p;
}

void add_children(const std::string& children_file, std::vector<pid_t>& out) {
  std::ifstream in(children_file);
  for (pid_t pid; in >> pid;) out.push_back(pid);
}

// The ids of the threads of process `pid`.
std::vector<std::string> threads_of(pid_t pid) {
  std::vector<std::string> ids;
  if (DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') ids.emplace_back(e->d_name);
    ::closedir(dir);
  }
  return ids;
}

// The children of the threads `tids` of this process and all their descendants.
std::vector<Proc> descendants(const std::vector<pid_t>& tids) {
  std::vector<pid_t> todo;
  for (pid_t tid : tids) add_children("/proc/self/task/" + std::to_string(tid) + "/children", todo);
  std::vector<Proc> found;
  std::set<pid_t> seen;
  while (!todo.empty()) {
    pid_t pid = todo.back();
    todo.pop_back();
    if (!seen.insert(pid).second) continue;
    auto p = read_proc(pid);
    if (!p) continue;
    found.push_back(*p);
    // Each of its threads has children of its own.
    for (const auto& thread : threads_of(pid))
      add_children("/proc/" + std::to_string(pid) + "/task/" + thread + "/children", todo);
  }
  return found;
}

bool same_process(const Proc& p) {
  auto now = read_proc(p.pid);
  return now && now->start == p.start && !now->ended;
}

}  // namespace

void end_processes_of(const std::vector<pid_t>& tids, std::chrono::milliseconds grace) {
  const pid_t own_group = getpgrp();
  const auto kill_at = Clock::now() + grace;
  std::map<pid_t, Proc> asked;  // sent SIGTERM
  std::set<pid_t> groups;       // groups led by one of them
  auto signal = [&](const Proc& p, int sig) {
    if (p.group == p.pid && p.group != own_group) {
      groups.insert(p.group);
      ::kill(-p.group, sig);
    }
    ::kill(p.pid, sig);
  };
  for (;;) {
    std::vector<Proc> live;
    for (auto& p : descendants(tids))
      if (!p.ended) live.push_back(p);
    // One that left the tree (its parent ended first) is still ours to end.
    for (auto& [pid, p] : asked)
      if (std::none_of(live.begin(), live.end(), [&](const Proc& l) { return l.pid == pid; }) &&
          same_process(p))
        live.push_back(p);
    bool group_left =
        std::any_of(groups.begin(), groups.end(), [](pid_t g) { return ::kill(-g, 0) == 0; });
    if (live.empty() && !group_left) return;
    if (Clock::now() >= kill_at) {
      for (auto& p : live)
        if (same_process(p)) signal(p, SIGKILL);
      for (pid_t g : groups) ::kill(-g, SIGKILL);
      return;
    }
    for (auto& p : live)
      if (asked.emplace(p.pid, p).second) signal(p, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vellora::platform
