// resolve_wikilink and get_backlinks: walks that match notes by stem or by text.
#include "base/path.h"
#include "base/utf8.h"
#include "workspace/links.h"
#include "workspace/note_links.h"
#include "workspace/walk.h"

#include <cstring>

namespace vellora::workspace {
namespace {

// Every file whose stem is `name`, or only the first one when `first_only`.
class StemFinder : public WalkVisitor {
 public:
  StemFinder(const std::string& name, std::vector<std::string>& paths, bool first_only)
      : name_(name), paths_(paths), first_only_(first_only) {}

  bool enter_folder() override { return !done(); }
  bool next_entry() override { return !done(); }
  void file(const DirEntry& entry) override {
    if (link_stem(entry.name) == name_) paths_.push_back(base::to_utf8_lossy(entry.path));
  }

 private:
  bool done() const { return first_only_ && !paths_.empty(); }
  const std::string& name_;
  std::vector<std::string>& paths_;
  bool first_only_;
};

class BacklinkCollector : public WalkVisitor {
 public:
  BacklinkCollector(std::string needle, std::vector<FileEntry>& found)
      : needle_(std::move(needle)), found_(found) {}

  void file(const DirEntry& entry) override {
    const auto ext = base::extension_of(entry.name);
    if (!ext || (*ext != "md" && *ext != "markdown" && *ext != "txt")) return;
    if (!read_whole_file(entry.path, text_)) return;
    if (!::memmem(text_.data(), text_.size(), needle_.data(), needle_.size())) return;
    // Only text counts: a file that is not UTF-8 links to nothing.
    if (!base::is_valid_utf8(text_)) return;
    found_.push_back(
        FileEntry{base::to_utf8_lossy(entry.name), base::to_utf8_lossy(entry.path), false});
  }

 private:
  std::string needle_;
  std::vector<FileEntry>& found_;
  std::string text_;
};

// Appends every note below `folder` whose text holds `needle`.
void collect_backlinks(const std::string& folder, const std::string& needle,
                       std::vector<FileEntry>& found) {
  BacklinkCollector collector(needle, found);
  walk_tree(folder, collector);
}

}  // namespace

std::string_view link_stem(std::string_view path) {
  const auto stem = base::stem_of(path);
  if (!stem || !base::is_valid_utf8(*stem)) return {};
  return *stem;
}

void find_files_by_stem(const std::string& folder, const std::string& name,
                        std::vector<std::string>& paths) {
  StemFinder finder(name, paths, false);
  walk_tree(folder, finder);
}

Result<std::optional<std::string>> resolve_wikilink(const std::string& name,
                                                    const std::string& workspace_root) {
  // Only the first match is answered, so the walk may stop there: the walk order
  // is the same either way.
  std::vector<std::string> paths;
  StemFinder finder(name, paths, true);
  walk_tree(workspace_root, finder);
  if (paths.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(paths.front()));
}

Result<std::vector<FileEntry>> get_backlinks(const std::string& file_path,
                                             const std::string& workspace_root) {
  const auto stem = base::stem_of(file_path);
  if (!stem || !base::is_valid_utf8(*stem)) return make_error("Invalid file path");
  std::vector<FileEntry> found;
  collect_backlinks(workspace_root, "[[" + std::string(*stem) + "]]", found);
  return found;
}

}  // namespace vellora::workspace
