// Markdown to the preview's HTML: the extension passes, then CommonMark with its
// extensions and our HTML writer. The output is raw HTML by design; the page cleans it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::markdown {

// Cannot fail: any text, NUL bytes and invalid UTF-8 included, gives HTML.
std::string parse_markdown(std::string_view content);

// How large the extension passes may make a text of `input_size` bytes. Abbreviations
// whose titles feed on each other stop applying, from the one that would pass it. The
// page lays out what they write: a few kilobytes must not become tens of megabytes.
constexpr std::size_t passes_growth_allowance(std::size_t input_size) {
  return 16 * input_size + (std::size_t{1} << 20);
}

}  // namespace vellora::markdown
