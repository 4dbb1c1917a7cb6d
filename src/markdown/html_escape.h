// The HTML writer's escapers: text and attribute values, and link targets.
#pragma once

#include <string>
#include <string_view>

namespace vellora::markdown::commonmark {

// "&", "<", ">" and the quotation mark as character references.
void escape_html(std::string& out, std::string_view s);

// A URL for an href or src attribute: letters, digits and the characters URLs keep
// stay, "&" and "'" become references, every other byte is percent-encoded.
void escape_href(std::string& out, std::string_view s);

}  // namespace vellora::markdown::commonmark
