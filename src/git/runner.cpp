#include "git/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/fd.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/utf8.h"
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
  int spawn_error = 0;  // errno of a failed start, 0 when it started
  int status = 0;       // waitpid status
  std::string out, err;
};

// Starts git and waits for it. With `capture` false both streams go to /dev/null.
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

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program->c_str(), fa.get(), nullptr, argv.data(), envp.data());
  out_w.reset();
  err_w.reset();
  if (rc != 0) {
    o.spawn_error = rc;
    return o;
  }

  // Read both streams together so neither pipe can fill up and stall the child.
  if (capture) {
    pollfd fds[2] = {{out_r.get(), POLLIN, 0}, {err_r.get(), POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
      int n = ::poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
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
  while (::waitpid(pid, &o.status, 0) < 0) {
    if (errno != EINTR) {
      o.status = -1;
      break;
    }
  }
  return o;
}

bool exited_zero(const Outcome& o) {
  return o.status != -1 && WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0;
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

bool git_command_succeeds(const std::optional<std::string>& dir,
                          const std::vector<std::string>& args) {
  auto o = spawn_git(dir, args, {}, false);
  return o.spawn_error == 0 && exited_zero(o);
}

Result<std::string> run_git(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env) {
  auto o = spawn_git(dir, args, extra_env, true);
  if (o.spawn_error != 0)
    return make_error("Failed to execute git " + format_arg_list(args) + ": " +
                      base::os_error_text(o.spawn_error));
  if (exited_zero(o)) return base::to_utf8_lossy(o.out);
  auto err = trimmed(base::to_utf8_lossy(o.err));
  if (!err.empty()) return make_error(err);
  return make_error(trimmed(base::to_utf8_lossy(o.out)));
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
