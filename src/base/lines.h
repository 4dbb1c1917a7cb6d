// Cutting text into lines, as the Markdown passes and the readers of git's output
// both take them.
#pragma once

#include <string_view>
#include <vector>

namespace vellora::base {

// Cut after every line feed; each piece loses its line feed and then one carriage
// return before it; a last piece without a line feed is kept as it is, and counts only
// when not empty. The empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace vellora::base
