// Files dragged onto the window, without a display: what a drag's data named, kept until
// that drag is dropped. Only a drag that brings local files alone is ours; any other drop
// stays WebKit's.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellora::platform {

class PendingDrop {
 public:
  // The data of `drag` (only compared, never followed): one entry per item, the local
  // file's path or nullopt for an item that is not one. It replaces what an earlier
  // drag offered.
  void offer(const void* drag, const std::vector<std::optional<std::string>>& files);
  // The paths when `drag` is the one that offered only files, taken once; else nullopt,
  // and what was offered stays.
  std::optional<std::vector<std::string>> take(const void* drag);

 private:
  const void* drag_ = nullptr;
  std::vector<std::string> paths_;
};

}  // namespace vellora::platform
