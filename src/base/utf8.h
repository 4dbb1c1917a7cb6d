// UTF-8 helpers shared by every module: validation and lossy conversion
// (invalid sequences become U+FFFD, as the command boundary requires).
#pragma once

#include <string>
#include <string_view>

namespace vellora::base {

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Copy of `s` with every maximal invalid subsequence replaced by U+FFFD,
// following the WHATWG/Unicode "substitution of maximal subparts" practice.
std::string to_utf8_lossy(std::string_view s);

}  // namespace vellora::base
