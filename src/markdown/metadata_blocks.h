// "---" metadata blocks: a "---" line where a block begins at the left margin, a next
// line that is neither blank nor a closing line, and a closing line later ("---" or
// "..."). The render stage finds the candidates, asks the parser, line by line, which
// begin a block, and blanks those blocks as it feeds them; the writer leaves them out.
#pragma once

#include <cmark-gfm.h>

#include <string_view>
#include <vector>

#include "markdown/source_lines.h"

namespace vellora::markdown {

// The lines of a "---" metadata block: an opening line is three dashes and nothing but
// white space; a closing line three dashes or three dots and nothing but spaces.
bool is_metadata_opener(std::string_view line);
bool is_metadata_closer(std::string_view line);

}  // namespace vellora::markdown

namespace vellora::markdown::commonmark {

struct LineRange {
  int first, last;  // from 1, both included
};

// A "---" line that could open a metadata block, with the closing line it would take.
struct Candidate {
  int first, last;
};

// Every opening line with the closing line it would take, in text order.
std::vector<Candidate> metadata_candidates(const Source& src);

}  // namespace vellora::markdown::commonmark
