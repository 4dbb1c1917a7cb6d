// The nine extension passes: plain text rewrites run before the CommonMark renderer.
// They know nothing of Markdown structure and escape nothing (the page cleans the HTML).
#pragma once

#include <string>
#include <string_view>

namespace vellora::markdown {

// Runs passes 1 to 9 in order on `text`, which must be valid UTF-8.
std::string run_passes(std::string_view text);

}  // namespace vellora::markdown
