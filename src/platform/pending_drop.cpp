/*
 * offer records one drag's items, and take hands back their paths once, but only to that same
 * drag.
 */
#include "platform/pending_drop.h"

#include <utility>

namespace vellora::platform {

void PendingDrop::offer(const void* drag, const std::vector<std::optional<std::string>>& files) {
  drag_ = drag;
  paths_.clear();
  for (const auto& f : files) {
    if (!f) {
      // One non-file item empties the list, so take returns nullopt for this drag.
      paths_.clear();
      return;
    }
    paths_.push_back(*f);
  }
}

std::optional<std::vector<std::string>> PendingDrop::take(const void* drag) {
  if (drag != drag_ || paths_.empty()) return std::nullopt;
  drag_ = nullptr;
  return std::exchange(paths_, {});
}

}  // namespace vellora::platform
