// Git status on a generated repository of 30,000 files (150 modified, 500 untracked):
// `git status --porcelain=1 -b` started directly, as a user would type it (none of the
// settings the app adds), is the baseline; beside it git_status with each provider and the
// page's whole refresh (capabilities, root, status, branch list).
// Goals: system within 1.3x of the baseline, built-in within 2x.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "git/git.h"
#include "git/runner.h"

// posix_spawnp passes this environment to git, so the HOME and GIT_* settings made in main reach
// every spawned git.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 30,000 / 150 = 200, so files 0, 200, …, 29,800 are modified. The 500 untracked files go into ten
// folders of 50.
constexpr int kFiles = 30000, kModified = 150, kUntracked = 500, kRuns = 15;

void must(const vellora::Result<std::string>& r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.error().c_str());
    std::exit(1);
  }
}

// 100 files per folder. For example, i = 12,345 gives "d123/note12345.md", so the tree has folders
// d0 to d299.
std::string file_name(int i) {
  return "d" + std::to_string(i / 100) + "/note" + std::to_string(i) + ".md";
}

// Parents are created as needed. Opening the stream truncates an existing file, which is how the
// tracked files get modified.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Plain git with `args` in `dir`, its output read through a pipe as the app reads it.
bool raw_git(const std::string& dir, std::vector<std::string> args) {
  // Prepends "git -C dir", so argv[0] is "git" and git runs in `dir` whatever the current
  // directory is.
  args.insert(args.begin(), {"git", "-C", dir});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child gets stdin from /dev/null and stdout on the pipe's write end, and closes its copy of
  // the read end.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  pid_t pid;
  int rc = posix_spawnp(&pid, "git", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  char buf[65536];
  // The output is drained and discarded so git cannot block on a full pipe. Nothing is read if the
  // spawn failed.
  while (rc == 0 && ::read(out[0], buf, sizeof buf) > 0) {
  }
  ::close(out[0]);
  int status = 0;
  // True only when the spawn succeeded, this child was reaped, and git exited with status 0.
  return rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Median wall time of `runs` calls, in milliseconds, after one warm-up call.
double median_ms(const std::function<bool()>& body, int runs = kRuns) {
  // Only the warm-up result is checked. The timed calls' results are ignored.
  if (!body()) {
    std::fprintf(stderr, "benchmark body failed\n");
    std::exit(1);
  }
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  // With kRuns = 15, the median is the sorted sample at index 7.
  return times[times.size() / 2];
}

}  // namespace

int main() {
  // HOME points into the temporary folder and system config is turned off, so no user or system
  // git settings apply. The identity variables let the commit succeed, and unsetting GIT_DIR and
  // related variables keeps an inherited setting from sending git elsewhere.
  std::string tmpl = (fs::temp_directory_path() / "vellora-git-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const fs::path root(tmpl);
  const fs::path repo = root / "repo";
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("GIT_AUTHOR_NAME", "Bench", 1);
  ::setenv("GIT_AUTHOR_EMAIL", "bench@localhost", 1);
  ::setenv("GIT_COMMITTER_NAME", "Bench", 1);
  ::setenv("GIT_COMMITTER_EMAIL", "bench@localhost", 1);
  for (const char* v : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"}) ::unsetenv(v);

  std::printf("generating %d files...\n", kFiles);
  for (int i = 0; i < kFiles; ++i)
    write(repo / file_name(i), "# Note " + std::to_string(i) + "\n\nSome text.\n");
  const std::string r = repo.string();
  must(vellora::git::run_git(r, {"init", "-q", "-b", "main"}), "init");
  sleep(1);  // the index must be newer than the files, or every entry is racily clean
  must(vellora::git::run_git(r, {"add", "-A"}), "add");
  must(vellora::git::run_git(r, {"commit", "-q", "-m", "generated"}), "commit");
  // A second branch gives the branch-list step more than one entry to report.
  must(vellora::git::run_git(r, {"branch", "feature"}), "branch");
  for (int i = 0; i < kModified; ++i)
    write(repo / file_name(i * (kFiles / kModified)), "changed " + std::to_string(i) + "\n");
  for (int i = 0; i < kUntracked; ++i)
    write(repo / ("new" + std::to_string(i / 50)) / ("u" + std::to_string(i) + ".md"), "new\n");

  using namespace vellora::git;
  const double baseline = median_ms([&] { return raw_git(r, {"status", "--porcelain=1", "-b"}); });
  auto status_with = [&](const char* p) {
    return median_ms([&] { return git_status(r, std::string(p)).ok(); });
  };
  auto refresh_with = [&](const char* p) {
    return median_ms([&] {
      std::string provider(p);
      // The && chain stops at the first failed step. git_repo_root is given a file inside the
      // repository rather than the repository folder.
      return git_capabilities(r, provider).ok() && git_repo_root(r + "/d0/note0.md").ok() &&
             git_status(r, provider).ok() && git_branch_list(r, provider).ok();
    });
  };
  // Each figure is measured in its own series, one after another, not interleaved with the
  // baseline.
  const double system = status_with("system"), builtin = status_with("builtin");
  const double refresh_system = refresh_with("system"), refresh_builtin = refresh_with("builtin");
  auto files = git_status(r, std::string("builtin"));
  std::printf("entries: system %zu, built-in %zu\n",
              git_status(r, std::string("system"))->files.size(), files->files.size());

  std::printf("%-44s %9s %7s %6s\n", "median of 15 runs", "ms", "ratio", "goal");
  std::printf("%-44s %9.1f %7s %6s\n", "baseline: git status --porcelain=1 -b", baseline, "1.00",
              "");
  std::printf("%-44s %9.1f %7.2f %6s\n", "git_status, system", system, system / baseline, "1.3");
  std::printf("%-44s %9.1f %7.2f %6s\n", "git_status, built-in", builtin, builtin / baseline,
              "2.0");
  std::printf("%-44s %9.1f %7.2f %6s\n", "page refresh (4 commands), system", refresh_system,
              refresh_system / baseline, "");
  std::printf("%-44s %9.1f %7.2f %6s\n", "page refresh (4 commands), built-in", refresh_builtin,
              refresh_builtin / baseline, "");
  // Each goal compares a median to a multiple of the baseline's median. The refresh rows have no
  // goal.
  bool ok = system <= 1.3 * baseline && builtin <= 2.0 * baseline;
  std::printf("goals %s\n", ok ? "met" : "NOT met");

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
