// Helpers for the workspace tests beside the shared temp folder (support/temp_dir.h): reading
// files back, what a folder holds, and a disk that fails part-way.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "workspace/walk.h"

namespace vellora::testing {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool exists_nofollow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Names in a folder, sorted, for checking that nothing was left behind.
inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The names of `folder` in the order the system lists them.
inline std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  workspace::DirStream stream(folder);
  workspace::DirEntry e;
  while (workspace::next_dir_entry(stream, e)) names.push_back(e.name);
  return names;
}

// Runs `f` with writes limited to files of `limit` bytes (a write past it fails
// with EFBIG instead of raising SIGXFSZ): a disk that fails part-way.
template <class F>
auto with_file_size_limit(rlim_t limit, F f) {
  struct sigaction ign {
  }, old_sa{};
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ign, &old_sa);
  struct rlimit old_lim;
  ::getrlimit(RLIMIT_FSIZE, &old_lim);
  struct rlimit lim = old_lim;
  lim.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  auto result = f();
  ::setrlimit(RLIMIT_FSIZE, &old_lim);
  ::sigaction(SIGXFSZ, &old_sa, nullptr);
  return result;
}

}  // namespace vellora::testing
