// The CommonMark step: cmark-gfm parses (tables, footnotes, strikethrough, task lists,
// smart punctuation) and our writer walks its tree, adding what cmark-gfm lacks: heading
// attributes, "---" metadata blocks anywhere, footnotes written in place and numbered by
// first meeting, and the tilde rules of strikethrough. Raw HTML passes through unchanged.
#pragma once

#include <string>

namespace vellora::markdown {

// `text` must be valid UTF-8. Cannot fail.
std::string render_commonmark(std::string text);

}  // namespace vellora::markdown
