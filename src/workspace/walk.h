// The folder walk shared by search, wikilinks, backlinks and the graph, and the
// whole-file read they use. Paths here are the system's bytes; callers turn them
// into text (invalid sequences replaced) when they answer them.
#pragma once

#include <sys/types.h>

#include <dirent.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::workspace {

// One entry of a folder listing: the folder's path joined with the name as
// read_dir joins them, and the name itself.
struct DirEntry {
  std::string path;
  std::string name;
  unsigned char type = DT_UNKNOWN;  // from the listing, links not followed

  // Folder test with links followed (a link to a folder counts as a folder).
  bool is_folder() const;
};

// A folder's listing, read one entry at a time in the order the system lists them,
// without "." and "..". A folder that cannot be listed yields nothing. Owns the
// open listing until it is destroyed.
class DirStream {
 public:
  explicit DirStream(const std::string& folder);
  ~DirStream();
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  bool is_open() const { return dir_ != nullptr; }
  dev_t device() const { return dev_; }
  ino_t inode() const { return ino_; }

 private:
  friend bool next_dir_entry(DirStream& stream, DirEntry& out);
  std::string folder_;
  DIR* dir_ = nullptr;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// The walking step: fills `out` with the next entry and answers true, or answers
// false at the end of the listing. Entries that cannot be read are skipped.
bool next_dir_entry(DirStream& stream, DirEntry& out);

// What a walk does at each step. The walk is depth first: a subfolder is walked
// completely where it is met.
class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  // Asked on entering each folder, the root included; false leaves it at once.
  virtual bool enter_folder() { return true; }
  // Asked before each entry of a folder; false stops that folder's listing.
  virtual bool next_entry() { return true; }
  // Every entry that is not a folder (links followed).
  virtual void file(const DirEntry& entry) = 0;
};

// Walks `root` depth first. Entries whose names are not UTF-8 are left out (the
// page could not name them), folders named exactly ".git", "target" or
// "node_modules" are never entered, and each real folder (device and inode) is
// entered once, under the first path the walk meets it by: folder links are
// followed, but a link back to an ancestor adds nothing, and links that reach one
// folder by many paths cost what the folder costs.
void walk_tree(const std::string& root, WalkVisitor& visitor);

// The largest file the walks read. Real notes stay far below it (a book-length note
// is a few MB); a note is held with a lower-cased copy, so this keeps a walk's memory
// bounded when a folder holds a huge or sparse file under a note's name.
constexpr size_t kMaxNoteBytes = size_t{64} << 20;

// Reads a regular file whole into `out`. False when it cannot be opened or read, is
// not a regular file (a pipe or device under a note's name would hang the walk), or
// holds more than kMaxNoteBytes.
bool read_whole_file(const std::string& path, std::string& out);

}  // namespace vellora::workspace
