// Markdown to the preview's HTML: the extension passes, then CommonMark with its
// extensions and our HTML writer. The output is raw HTML by design; the page cleans it.
#pragma once

#include <string>
#include <string_view>

namespace vellora::markdown {

// Cannot fail: any text, NUL bytes and invalid UTF-8 included, gives HTML.
std::string parse_markdown(std::string_view content);

}  // namespace vellora::markdown
