// The page's change poll and document saves, each beside a baseline from the same
// run: file_snapshots of 50 open documents of 100 KB against `cat` of the same
// files (and a bare read() loop), and save_file of 1 MB through the safe path
// against a plain in-place write.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/io.h"
#include "workspace/file_io.h"
#include "workspace/files.h"

using namespace vellora::workspace;
using Clock = std::chrono::steady_clock;

namespace {

// Median milliseconds of `runs` calls after two warm-ups.
double median_ms(int runs, const std::function<void()>& f) {
  // The two untimed calls let the first reads and allocations settle before timing starts. Their
  // results are discarded.
  f();
  f();
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  // Sorting and taking index size/2 picks the middle sample. With 41 runs that is index 20; with
  // an even count it would be the upper of the two middle values.
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The baseline is one `cat` process over all the paths at once, so its figure includes one fork
// and exec as well as the reads.
void cat_files(const std::vector<std::string>& paths) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only stdout goes to /dev/null. A file `cat` cannot open would still print to stderr.
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    // Builds the argument list execvp needs: "cat" as argv[0], then each path, ending in a null
    // pointer.
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (const auto& p : paths) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    ::execvp("cat", argv.data());
    ::_exit(127);
  }
  // The parent waits for the child so that the timed call covers the whole `cat` run.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Reads each file in chunks into one static 64 KiB buffer that is reused across files and runs.
// Nothing is allocated, which makes this the in-process floor.
void read_raw(const std::vector<std::string>& paths) {
  static char buf[1 << 16];
  for (const auto& p : paths) {
    int fd = ::open(p.c_str(), O_RDONLY);
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
  }
}

}  // namespace

int main() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vellora-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;

  // 50 documents of 100 KB of Markdown-like text.
  std::string doc;
  // The line is repeated until the text reaches at least 100 KiB. The resize then trims it to
  // exactly 102,400 bytes, possibly mid-line.
  while (doc.size() < 100 * 1024)
    doc += "## Heading\nSome *text* with [[a link]] and `code`, line after line.\n";
  doc.resize(100 * 1024);
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) {
    paths.push_back(dir + "/note-" + std::to_string(i) + ".md");
    std::ofstream(paths.back(), std::ios::binary) << doc;
  }

  // An odd count, so the median is an actual sample.
  const int runs = 41;
  double snap = median_ms(runs, [&] {
    auto r = file_snapshots(paths);
    // Aborting on a failed call or a count other than 50 keeps a broken result from being reported
    // as a fast time.
    if (!r.ok() || r->size() != 50) std::abort();
  });
  double cat = median_ms(runs, [&] { cat_files(paths); });
  double raw = median_ms(runs, [&] { read_raw(paths); });
  std::printf(
      "file_snapshots 50 x 100 KB: %.3f ms   cat of the same files: %.3f ms   ratio %.2f (goal <= "
      "1.5)\n",
      snap, cat, snap / cat);
  // Each file is read into a newly built string and kept in a vector, so every run pays one
  // allocation per file.
  double fresh = median_ms(runs, [&] {
    std::vector<std::string> keep;
    for (const auto& p : paths) keep.push_back(*read_file_bytes(p));
  });
  std::printf(
      "  in process: read() into one reused buffer %.3f ms (ratio %.2f); into a new string per "
      "file %.3f ms (ratio %.2f)\n",
      raw, snap / raw, fresh, snap / fresh);

  std::string mb(1024 * 1024, 'x');
  const std::string target = dir + "/big.md";
  const int save_runs = 21;
  double safe = median_ms(save_runs, [&] {
    if (!save_file(target, mb).ok()) std::abort();
  });
  // The floor: the same bytes written over the file, unsynced.
  double in_place = median_ms(save_runs, [&] {
    // This opens without O_CREAT. It works only because the safe save above has already created
    // the target, so this measurement must come after it.
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || !vellora::base::write_all(fd, mb) || ::close(fd) != 0) std::abort();
  });
  double in_place_synced = median_ms(save_runs, [&] {
    // Same write as above, plus fsync before close. The gap between the two figures is the cost of
    // the sync.
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || ::write(fd, mb.data(), mb.size()) != static_cast<ssize_t>(mb.size()) ||
        ::fsync(fd) != 0)
      std::abort();
    ::close(fd);
  });
  std::printf(
      "save_file 1 MB: safe %.3f ms   in place %.3f ms (ratio %.2f)   in place + fsync %.3f ms "
      "(ratio %.2f)\n",
      safe, in_place, safe / in_place, in_place_synced, safe / in_place_synced);
  std::printf("  (folder: %s)\n", dir.c_str());

  // The error_code overload keeps a failed cleanup from throwing at exit.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
