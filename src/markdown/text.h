// Line splitting, trimming and lower-casing as the extension passes define them
// (Unicode White_Space; full Unicode lower-casing by ICU).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::markdown {

// Without Unicode white space at either end.
std::string_view trim(std::string_view s);

// The lines of a "---" metadata block: an opening line is three dashes and nothing but
// white space; a closing line three dashes or three dots and nothing but spaces.
bool is_metadata_opener(std::string_view line);
bool is_metadata_closer(std::string_view line);

// True for letters and digits of any script.
bool is_alnum_at(std::string_view s, std::size_t pos, bool before);

}  // namespace vellora::markdown
