// Heading attributes: "{#id .class key=value}" at the end of a heading's text.
#pragma once

#include <cmark-gfm.h>

#include <string>

namespace vellora::markdown::commonmark {

// Reads "{#id .class key=value}" at the end of a heading's text, drops it from the text
// and returns the attributes as HTML; empty when there is none.
std::string take_heading_attributes(cmark_node* heading);

}  // namespace vellora::markdown::commonmark
