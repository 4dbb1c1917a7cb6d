// The C++ tests' temporary folder: a fresh folder under the system temp folder, removed with
// everything in it when the object goes, and small helpers to lay out files in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vellora::testing {

class TempDir {
 public:
  // The folder is named "vellora-<label>-XXXXXX", so one left by a killed run says whose it is.
  explicit TempDir(const std::string& label = "test") {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / ("vellora-" + label + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);  // does not follow links
  }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Writes `content` to `rel`, making its folders first.
  std::string write(const std::string& rel, const std::string& content = "") const {
    std::string p = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string mkdir(const std::string& rel) const {
    std::string p = *this / rel;
    std::filesystem::create_directories(p);
    return p;
  }
  // A symbolic link at `rel` holding `target` as written.
  std::string link(const std::string& rel, const std::string& target) const {
    std::string p = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::filesystem::create_directory_symlink(target, p);
    return p;
  }

 private:
  std::string path_;
};

}  // namespace vellora::testing
