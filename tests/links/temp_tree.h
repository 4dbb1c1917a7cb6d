// A folder tree in a fresh temp folder, removed with everything in it at the end.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "workspace/walk.h"

class TempTree {
 public:
  TempTree() {
    char tmpl[] = "/tmp/vellora-links-XXXXXX";
    root_ = ::mkdtemp(tmpl);
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);  // does not follow links
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  // Writes `content` to `rel`, making its folders first.
  std::string file(const std::string& rel, const std::string& content = "") const {
    const std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string folder(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
    return path(rel);
  }
  // A symbolic link at `rel` holding `target` as written.
  std::string link(const std::string& rel, const std::string& target) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::filesystem::create_directory_symlink(target, path(rel));
    return path(rel);
  }

  // The names of `folder` in the order the system lists them.
  static std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    vellora::workspace::DirStream stream(folder);
    vellora::workspace::DirEntry e;
    while (vellora::workspace::next_dir_entry(stream, e)) names.push_back(e.name);
    return names;
  }

 private:
  std::string root_;
};
