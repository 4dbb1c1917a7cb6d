#include "git/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/fd.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/utf8.h"
#include "git/fifo_release.h"
#include "git/trimmed.h"

extern char** environ;

namespace vellora::git {
namespace {

using base::Fd;

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The environment of the child: ours, with `extra` entries replacing same-named ones.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& x : extra) {
      auto eq = x.find('=');
      if (eq != std::string::npos &&
          entry.substr(0, eq + 1) == std::string_view(x).substr(0, eq + 1))
        replaced = true;
    }
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

struct Outcome {
  int spawn_error = 0;     // errno of a failed start, 0 when it started
  int status = 0;          // waitpid status
  bool timed_out = false;  // stopped at the time limit
  std::chrono::milliseconds limit{};
  std::string out, err;
};

// How much of the repository's own configuration a run may act on.
enum class RunFor { User, App };

// What the parsers of the app's own runs rely on, whatever the repository's configuration
// says: git's default form of each output (paths quoted, no colour or columns, untracked
// files listed, renames found, branches by name, UTF-8 history, diffs with a/ and b/).
const ConfigEntries& output_shape() {
  static const ConfigEntries shape{
      {"core.quotePath", "true"},
      {"core.warnAmbiguousRefs", "true"},
      {"color.ui", "false"},
      {"color.branch", "false"},
      {"color.diff", "false"},
      {"color.status", "false"},
      {"column.ui", "never"},
      {"column.branch", "never"},
      {"column.status", "never"},
      {"branch.sort", "refname"},
      {"status.showUntrackedFiles", "normal"},
      {"status.renames", "true"},
      {"i18n.logOutputEncoding", "UTF-8"},
      {"log.showSignature", "false"},
      {"log.mailmap", "false"},
      {"diff.noprefix", "false"},
      {"diff.mnemonicPrefix", "false"},
      {"diff.relative", "false"},
      {"diff.context", "3"},
      {"diff.interHunkContext", "0"},
      {"diff.algorithm", "myers"},
      {"diff.indentHeuristic", "true"},
      {"diff.suppressBlankEmpty", "false"},
      {"diff.submodule", "short"},
      {"diff.orderFile", "/dev/null"},
  };
  return shape;
}

// The settings of a run, as environment entries. fsmonitor is off for every run: git would
// start the repository's program on each one and trust its word on what changed. A run of
// the app's own also starts no hook (a path that cannot be a folder, so none is found there)
// and allows no transport (an empty list of allowed protocols).
std::vector<std::string> run_settings(RunFor who, const ConfigEntries& config) {
  ConfigEntries after{{"core.fsmonitor", "false"}};
  if (who == RunFor::App) after.emplace_back("core.hooksPath", "/dev/null");
  after.insert(after.end(), config.begin(), config.end());

  // Entries the user's environment already gives (as a parent git passes settings down) stay
  // in force: the output form comes before them, so that they may still choose it, and what
  // keeps the repository's programs from running comes after them, and wins.
  size_t given = 0;
  if (const char* count = std::getenv("GIT_CONFIG_COUNT")) {
    char* end = nullptr;
    unsigned long n = std::strtoul(count, &end, 10);
    if (*count && end && *end == '\0' && count[0] != '-') given = n;
  }
  ConfigEntries user;
  bool readable = given <= 10'000;
  for (size_t i = 0; readable && i < given; ++i) {
    const char* key = std::getenv(("GIT_CONFIG_KEY_" + std::to_string(i)).c_str());
    const char* value = std::getenv(("GIT_CONFIG_VALUE_" + std::to_string(i)).c_str());
    if (key && value)
      user.emplace_back(key, value);
    else
      readable = false;  // git refuses such a list; leave it as it is
  }
  ConfigEntries all;
  size_t first = given;
  if (readable) {
    if (who == RunFor::App) all = output_shape();
    all.insert(all.end(), user.begin(), user.end());
    first = 0;
  }
  all.insert(all.end(), after.begin(), after.end());

  std::vector<std::string> env;
  for (size_t i = 0; i < all.size(); ++i) {
    env.push_back("GIT_CONFIG_KEY_" + std::to_string(first + i) + "=" + all[i].first);
    env.push_back("GIT_CONFIG_VALUE_" + std::to_string(first + i) + "=" + all[i].second);
  }
  env.push_back("GIT_CONFIG_COUNT=" + std::to_string(first + all.size()));
  if (who == RunFor::App) env.emplace_back("GIT_ALLOW_PROTOCOL=");
  return env;
}

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&attr_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

using Clock = std::chrono::steady_clock;

int ms_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
}

// Whether the child has ended, without reaping it: while it is a zombie its process group
// id cannot be taken by another group, so the group can still be signalled safely.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// How often a running child is looked at for a FIFO it waits to open.
constexpr int kLookMs = 20;

// Waits until the child has ended or the deadline passed, without reaping it.
bool wait_ended(pid_t pid, int pidfd, Clock::time_point deadline,
                FifoReleaser* releaser = nullptr) {
  while (!has_ended(pid)) {
    int left = ms_until(deadline);
    if (left == 0) return false;
    int wait = releaser || pidfd < 0 ? std::min(left, kLookMs) : left;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, wait);
    } else {
      ::usleep(static_cast<useconds_t>(wait) * 1000);
    }
    if (releaser) releaser->look();
  }
  return true;
}

// Ends the child's whole group: SIGTERM first, so that git removes its lock files (a stale
// index.lock would block the user's next commit), then SIGKILL for whatever is still there.
void stop_group(pid_t pid, int pidfd) {
  ::kill(-pid, SIGTERM);
  wait_ended(pid, pidfd, Clock::now() + kStopGrace);
  ::kill(-pid, SIGKILL);
}

// Starts git and waits for it, at most the time limit. The child leads a process group of its
// own, so that it and whatever it starts are ended together, at the limit or at the app's exit.
// With `capture` false both streams go to /dev/null.
Outcome spawn_git(const std::optional<std::string>& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env, bool capture) {
  Outcome o;
  auto program = find_git();
  if (!program) {
    o.spawn_error = ENOENT;
    return o;
  }
  for (const auto& a : args)
    if (base::has_nul(a)) {
      o.spawn_error = EINVAL;
      return o;
    }
  if (dir && base::has_nul(*dir)) {
    o.spawn_error = EINVAL;
    return o;
  }

  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null_in.get() < 0 || null_out.get() < 0) {
    o.spawn_error = errno;
    return o;
  }
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if (capture) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
      o.spawn_error = errno;
      return o;
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      o.spawn_error = errno;
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return o;
    }
  }
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]), err_r(err_pipe[0]), err_w(err_pipe[1]);

  FileActions fa;
  posix_spawn_file_actions_adddup2(fa.get(), null_in.get(), 0);
  posix_spawn_file_actions_adddup2(fa.get(), capture ? out_w.get() : null_out.get(), 1);
  posix_spawn_file_actions_adddup2(fa.get(), capture ? err_w.get() : null_out.get(), 2);
  if (dir) posix_spawn_file_actions_addchdir_np(fa.get(), dir->c_str());

  // A group of its own, and SIGTERM neither blocked nor ignored whatever the calling thread
  // does, so that the stop below reaches it.
  SpawnAttr attr;
  sigset_t none, stops;
  sigemptyset(&none);
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  posix_spawnattr_setpgroup(attr.get(), 0);
  posix_spawnattr_setsigmask(attr.get(), &none);
  posix_spawnattr_setsigdefault(attr.get(), &stops);
  posix_spawnattr_setflags(attr.get(),
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  std::string arg0 = "git";
  argv.push_back(arg0.data());
  std::vector<std::string> owned_args(args);
  for (auto& a : owned_args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto env = child_environment(extra_env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto limit = git_time_limit();
  o.limit = limit;
  const auto deadline = Clock::now() + limit;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program->c_str(), fa.get(), attr.get(), argv.data(), envp.data());
  out_w.reset();
  err_w.reset();
  if (rc != 0) {
    o.spawn_error = rc;
    return o;
  }
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  // git opens what the repository names with a plain open(), so a FIFO there would hold it
  // until the limit; released, git reads it as empty and answers.
  FifoReleaser releaser(pid, pid);

  // Read both streams together so neither pipe can fill up and stall the child, and never
  // past the deadline: a process git started may hold the pipes open after git itself ended.
  if (capture) {
    pollfd fds[2] = {{out_r.get(), POLLIN, 0}, {err_r.get(), POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
      int left = ms_until(deadline);
      if (left == 0) {
        o.timed_out = true;
        break;
      }
      int n = ::poll(fds, 2, std::min(left, kLookMs));
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (n == 0) releaser.look();
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        if (got > 0) {
          sinks[i]->append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
  }
  if (!o.timed_out && !wait_ended(pid, pidfd.get(), deadline, &releaser)) o.timed_out = true;
  if (o.timed_out) stop_group(pid, pidfd.get());
  while (::waitpid(pid, &o.status, 0) < 0) {
    if (errno != EINTR) {
      o.status = -1;
      break;
    }
  }
  return o;
}

bool exited_zero(const Outcome& o) {
  return !o.timed_out && o.status != -1 && WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0;
}

Result<std::string> answer(const std::vector<std::string>& args, Outcome o) {
  if (o.spawn_error != 0)
    return make_error("Failed to execute git " + format_arg_list(args) + ": " +
                      base::os_error_text(o.spawn_error));
  if (o.timed_out)
    return make_error(
        time_limit_message("git " + (args.empty() ? std::string() : args[0]), o.limit));
  if (exited_zero(o)) return base::to_utf8_lossy(o.out);
  auto err = trimmed(base::to_utf8_lossy(o.err));
  if (!err.empty()) return make_error(err);
  return make_error(trimmed(base::to_utf8_lossy(o.out)));
}

void escape_into(std::string& out, std::string_view s) {
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[16];
          std::snprintf(hex, sizeof hex, "\\u{%x}", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

std::optional<std::string> find_git() {
  const char* path = std::getenv("PATH");
  std::string search;
  if (path) {
    search = path;
  } else {
    size_t n = confstr(_CS_PATH, nullptr, 0);
    search.resize(n);
    if (n) confstr(_CS_PATH, search.data(), n);
    search.resize(search.empty() ? 0 : search.size() - 1);
  }
  size_t start = 0;
  while (start <= search.size()) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string entry = search.substr(start, end - start);
    start = end + 1;
    if (entry.empty() || entry[0] != '/') continue;
    auto candidate = base::join_path(entry, "git");
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::chrono::milliseconds git_time_limit() {
  if (const char* text = std::getenv("VELLORA_GIT_TIME_LIMIT_MS")) {
    char* end = nullptr;
    long long ms = std::strtoll(text, &end, 10);
    if (*text && end && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
  }
  return kGitTimeLimit;
}

std::string time_limit_message(const std::string& what, std::chrono::milliseconds limit) {
  auto ms = limit.count();
  std::string amount = std::to_string(ms / 1000);
  if (ms % 1000) {
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(ms % 1000));
    std::string f(frac);
    while (f.back() == '0') f.pop_back();
    amount += f;
  }
  return what + " took longer than " + amount + (ms == 1000 ? " second" : " seconds") +
         " and was stopped.";
}

Result<bool> git_probe(const std::optional<std::string>& dir,
                       const std::vector<std::string>& args) {
  auto o = spawn_git(dir, args, run_settings(RunFor::App, {}), false);
  if (o.timed_out) return Error{answer(args, std::move(o)).error()};
  return o.spawn_error == 0 && exited_zero(o);
}

bool git_command_succeeds(const std::optional<std::string>& dir,
                          const std::vector<std::string>& args) {
  auto ok = git_probe(dir, args);
  return ok && *ok;
}

Result<std::string> run_git(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env,
                            const ConfigEntries& config) {
  auto env = run_settings(RunFor::User, config);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return answer(args, spawn_git(dir, args, env, true));
}

Result<std::string> run_git_unattended(const std::string& dir, const std::vector<std::string>& args,
                                       FileContents contents) {
  ConfigEntries filters;
  if (contents == FileContents::Read) {
    const std::vector<std::string> scan_args{"config", "-z", "--show-scope", "--get-regexp",
                                             "^filter\\."};
    auto scan = spawn_git(dir, scan_args, run_settings(RunFor::App, {}), true);
    bool no_keys = scan.spawn_error == 0 && scan.status != -1 && WIFEXITED(scan.status) &&
                   WEXITSTATUS(scan.status) == 1 && scan.out.empty() && scan.err.empty();
    // A git that cannot start here fails the command's own run the same way, named by its
    // own arguments.
    if (scan.timed_out) return answer(args, std::move(scan));
    if (scan.spawn_error == 0 && exited_zero(scan))
      filters = filter_overrides(scan.out);  // bytes as git wrote them, so each name matches
    else if (!no_keys && scan.spawn_error == 0)
      return answer(scan_args, std::move(scan));
  }
  return answer(args, spawn_git(dir, args, run_settings(RunFor::App, filters), true));
}

ConfigEntries filter_overrides(std::string_view scan) {
  struct Driver {
    std::string name;
    bool from_repo = false, repo_sets_process = false;
    // The user's own values (global, system, command line), the last of each winning.
    std::optional<std::optional<std::string>> clean{}, smudge{}, process{}, required{};
  };
  std::vector<Driver> drivers;

  // Records are "scope NUL key [LF value] NUL"; a key without a value has no LF.
  size_t pos = 0;
  while (pos < scan.size()) {
    size_t scope_end = scan.find('\0', pos);
    if (scope_end == std::string_view::npos) break;
    size_t end = scan.find('\0', scope_end + 1);
    if (end == std::string_view::npos) end = scan.size();
    std::string_view scope = scan.substr(pos, scope_end - pos);
    std::string_view record = scan.substr(scope_end + 1, end - scope_end - 1);
    pos = end + 1;

    size_t lf = record.find('\n');
    std::string_view key = record.substr(0, lf);
    std::optional<std::string> value;
    if (lf != std::string_view::npos) value = std::string(record.substr(lf + 1));
    size_t first_dot = key.find('.'), last_dot = key.rfind('.');
    if (first_dot == std::string_view::npos || last_dot == first_dot) continue;  // no driver name
    std::string name(key.substr(first_dot + 1, last_dot - first_dot - 1));
    std::string_view var = key.substr(last_dot + 1);

    auto it = std::find_if(drivers.begin(), drivers.end(),
                           [&](const Driver& d) { return d.name == name; });
    Driver& d = it != drivers.end() ? *it : drivers.emplace_back(Driver{.name = name});
    if (scope == "local" || scope == "worktree") {
      d.from_repo = true;
      if (var == "process") d.repo_sets_process = true;
      continue;
    }
    if (var == "clean") d.clean = value;
    if (var == "smudge") d.smudge = value;
    if (var == "process") d.process = value;
    if (var == "required") d.required = value;
  }

  ConfigEntries out;
  for (const auto& d : drivers) {
    if (!d.from_repo) continue;
    auto key = [&](const char* var) { return "filter." + d.name + "." + var; };
    auto user_value = [](const std::optional<std::optional<std::string>>& v) {
      return v && *v ? **v : std::string();
    };
    // An empty process turns the whole driver off; git has no way to unset a key.
    if (d.repo_sets_process && !d.process) {
      out.insert(out.end(), {{key("clean"), ""},
                             {key("smudge"), ""},
                             {key("process"), ""},
                             {key("required"), "false"}});
      continue;
    }
    out.emplace_back(key("clean"), user_value(d.clean));
    out.emplace_back(key("smudge"), user_value(d.smudge));
    if (d.process) out.emplace_back(key("process"), user_value(d.process));
    // A bare "required" means true.
    out.emplace_back(key("required"), !d.required ? "false" : *d.required ? **d.required : "true");
  }
  return out;
}

std::string format_arg_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    escape_into(out, args[i]);
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace vellora::git
