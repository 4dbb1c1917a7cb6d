// The emoji shortcode table: GitHub's shortcode names with their emoji, generated at
// build time from the pinned gemoji package (src/markdown/emoji).
#pragma once

#include <cstddef>
#include <string_view>

namespace vellora::markdown {

struct EmojiEntry {
  std::string_view name;
  std::string_view emoji;
};

// Sorted by name in byte order.
extern const EmojiEntry kEmojiTable[];
extern const std::size_t kEmojiTableSize;

// The emoji of a shortcode name ("+1", "smile"), compared exactly; empty when unknown.
std::string_view find_emoji(std::string_view name);

}  // namespace vellora::markdown
