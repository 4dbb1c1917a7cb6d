// Real repositories in temp folders for the Git tests: an isolated HOME and git
// configuration, the real git program to build them, and the dispatcher to call.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "git/runner.h"
#include "support/temp_dir.h"

extern char** environ;

namespace gitfx {

namespace fs = std::filesystem;

using vellora::testing::TempDir;

inline void write_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sets an environment variable for one scope (the children started meanwhile inherit it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    test_home_ready();
    const char* old = std::getenv(name);
    if (old) old_ = old;
    had_ = old != nullptr;
    ::setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  static void test_home_ready();
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// The real git, found once before any test changes PATH.
inline const std::string& real_git() {
  static const std::string path = vellora::git::find_git().value_or("/usr/bin/git");
  return path;
}

// A HOME of its own for this test process, with a known identity and no system config,
// and none of the variables that would point git elsewhere.
inline const std::string& test_home() {
  static TempDir home;
  static bool ready = [] {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    for (const char* v :
         {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
          "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CEILING_DIRECTORIES", "GIT_CONFIG",
          "GIT_CONFIG_GLOBAL", "GIT_CONFIG_PARAMETERS", "GIT_NAMESPACE", "GIT_COMMON_DIR",
          "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_AUTHOR_DATE", "GIT_COMMITTER_NAME",
          "GIT_COMMITTER_EMAIL", "GIT_COMMITTER_DATE", "GIT_LITERAL_PATHSPECS", "GIT_PAGER"})
      ::unsetenv(v);
    write_file(home / ".gitconfig",
               "[user]\n\tname = Test User\n\temail = test@example.com\n"
               "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n");
    return true;
  }();
  (void)ready;
  return home.path();
}

// The real git is found before any test changes PATH.
inline void ScopedEnv::test_home_ready() {
  test_home();
  real_git();
}

struct Run {
  int code = -1;
  std::string out;
};

// Runs the real git in `dir` with extra "NAME=value" variables; output captured.
inline Run run_real_git(const std::string& dir, const std::vector<std::string>& args,
                        const std::vector<std::string>& env_extra = {}) {
  test_home();
  TempDir tmp;
  std::string out_file = tmp / "out";
  std::vector<std::string> argv_s{"git", "-C", dir};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
  env_s.insert(env_s.end(), env_extra.begin(), env_extra.end());
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid;
  Run r;
  if (posix_spawn(&pid, real_git().c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = read_file(out_file);
  return r;
}

// git that must succeed; answers its output.
inline std::string git(const std::string& dir, std::initializer_list<std::string> args,
                       const std::vector<std::string>& env_extra = {}) {
  auto r = run_real_git(dir, std::vector<std::string>(args), env_extra);
  EXPECT_EQ(r.code, 0) << "git failed in " << dir << ": " << r.out;
  return r.out;
}

// One repository in a temp folder.
class Repo {
 public:
  explicit Repo(bool init = true) {
    test_home();
    if (init) gitfx::git(path(), {"init", "-q"});
  }
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& rel) const { return dir_ / rel; }
  void write(const std::string& rel, const std::string& text) const {
    write_file(dir_ / rel, text);
  }
  std::string read(const std::string& rel) const { return read_file(dir_ / rel); }
  bool exists(const std::string& rel) const { return fs::exists(dir_ / rel); }
  std::string git(std::initializer_list<std::string> args) const {
    return gitfx::git(path(), args);
  }
  void commit_all(const std::string& message) const {
    git({"add", "-A"});
    git({"commit", "-q", "-m", message});
  }
  // The subjects of the stash list, newest first.
  std::string stash_list() const { return git({"stash", "list", "--format=%s"}); }

 private:
  TempDir dir_;
};

// A call through the dispatcher, as the page makes it.
inline vellora::commands::Reply call(const std::string& name, const nlohmann::json& args) {
  return vellora::commands::dispatch(name, args.dump());
}

// "ok <json>" or "err <message>", for comparing whole answers.
inline std::string answer(const vellora::commands::Reply& r) {
  if (r.ok) return "ok " + r.json;
  return "err " + nlohmann::json::parse(r.json).get<std::string>();
}

}  // namespace gitfx
