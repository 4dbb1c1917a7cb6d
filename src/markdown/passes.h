// The nine extension passes: plain text rewrites run before the CommonMark renderer.
// They know nothing of Markdown structure and escape nothing (the page cleans the HTML).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::markdown {

// Runs passes 1 to 9 in order on `text`, which must be valid UTF-8.
std::string run_passes(std::string_view text);

// How large the passes may make a text of `input_size` bytes. Abbreviations whose titles
// feed on each other stop applying, from the one that would pass it. The page lays out
// what they write: a few kilobytes must not become tens of megabytes.
constexpr std::size_t passes_growth_allowance(std::size_t input_size) {
  return 16 * input_size + (std::size_t{1} << 20);
}

}  // namespace vellora::markdown
