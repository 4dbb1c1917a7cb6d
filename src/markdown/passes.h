// The nine extension passes: plain text rewrites run before the CommonMark renderer.
// They know nothing of Markdown structure and escape nothing (the page cleans the HTML).
#pragma once

#include <string>
#include <string_view>

namespace vellora::markdown {

// Runs passes 1 to 9 in order on `text`, which must be valid UTF-8, around its code,
// which stays as written.
std::string run_passes(std::string_view text);

// Tests only: the passes on the text as written, code and all, for comparing with
// run_passes where the code holds nothing the passes would rewrite.
std::string run_passes_on_written_text(std::string_view text);

}  // namespace vellora::markdown
